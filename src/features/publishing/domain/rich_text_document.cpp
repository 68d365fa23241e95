/*
 * Maps a Delta to QTextDocument formats and back, one Delta line to one text block. write() takes
 * the lines in order, gives each block its format, joins it to a list if it is an item and then
 * inserts its segments with character formats. read() walks blocks and their fragments and
 * rebuilds inline and line attributes from those formats. The two halves must stay in step: a look
 * that write() adds on its own, such as bold headings or underlined links, has to be recognised in
 * read() or it would come back as an attribute.
 */
#include "features/publishing/domain/rich_text_document.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace verta::publishing::RichTextDocument {

namespace {

// Attribute keys of the Delta, used by both directions; changing one also changes what is read
// from and written to stored documents.
const QString kBold = QStringLiteral("bold");
const QString kItalic = QStringLiteral("italic");
const QString kUnderline = QStringLiteral("underline");
const QString kStrike = QStringLiteral("strike");
const QString kCode = QStringLiteral("code");
const QString kColor = QStringLiteral("color");
const QString kBackground = QStringLiteral("background");
const QString kLink = QStringLiteral("link");

// Builds the look of one segment from its own attributes and from the line it stands in. Heading
// weight and code font come from the line, so read() ignores weight in headings and inline formats
// in code blocks.
QTextCharFormat charFormatFor(const QVariantMap &a, int headerLevel, bool codeBlock)
{
    QTextCharFormat f;
    if (a.value(kBold).toBool() || headerLevel > 0)
        f.setFontWeight(QFont::Bold);
    if (a.value(kItalic).toBool())
        f.setFontItalic(true);
    if (a.value(kUnderline).toBool())
        f.setFontUnderline(true);
    if (a.value(kStrike).toBool())
        f.setFontStrikeOut(true);
    if (a.value(kCode).toBool() || codeBlock) {
        f.setFontFixedPitch(true);
        f.setFontFamilies({QStringLiteral("monospace")});
    }
    if (a.contains(kColor))
        f.setForeground(QColor(a.value(kColor).toString()));
    if (a.contains(kBackground))
        f.setBackground(QColor(a.value(kBackground).toString()));
    if (a.contains(kLink)) {
        f.setAnchor(true);
        f.setAnchorHref(a.value(kLink).toString());
        f.setFontUnderline(true);
        // Lets read() tell this underline from one set by the author. The number must differ from
        // kVideoUrlProperty, which is UserProperty + 1.
        f.setProperty(QTextFormat::UserProperty + 2, true); // underline drawn for the link only
    }
    // Levels 1, 2 and 3 give steps of 3, 2 and 1 above the normal size; levels 4 to 6 give 0 and
    // stand out by weight alone.
    if (headerLevel > 0)
        f.setProperty(QTextFormat::FontSizeAdjustment, std::max(0, 4 - headerLevel));
    return f;
}

// Turns line attributes into a block format. A missing or non-numeric header reads as 0 and sets
// no heading level. List membership is not set here, since it needs a QTextList; only the check
// box marker is.
QTextBlockFormat blockFormatFor(const QVariantMap &line)
{
    QTextBlockFormat f;
    const int header = line.value(QStringLiteral("header")).toInt();
    if (header >= 1 && header <= 6)
        f.setHeadingLevel(header);
    if (line.value(QStringLiteral("blockquote")).toBool()) {
        f.setProperty(QTextFormat::BlockQuoteLevel, 1);
        f.setLeftMargin(24);
    }
    if (line.value(QStringLiteral("code-block")).toBool()) {
        // read() tests only that this property is present, not its value. The background below
        // belongs to the block and not to its characters, so it never returns as a "background"
        // attribute.
        f.setProperty(QTextFormat::BlockCodeFence, QStringLiteral("`"));
        f.setNonBreakableLines(true);
        f.setBackground(QColor(0x80, 0x80, 0x80, 0x30));
    }
    const QString list = line.value(QStringLiteral("list")).toString();
    if (list == QLatin1String("checked"))
        f.setMarker(QTextBlockFormat::MarkerType::Checked);
    else if (list == QLatin1String("unchecked"))
        f.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    return f;
}

// Check boxes share the bullet style, so bullets and check boxes at one level can sit in one
// QTextList; the block's marker tells them apart.
QTextListFormat::Style listStyle(const QString &list)
{
    return list == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
}

QString colorName(const QBrush &brush)
{
    return brush.color().name(QColor::HexRgb);
}

} // namespace

QString videoPlaceholderUrl()
{
    return QStringLiteral("qrc:/Verta/Publishing/ui/icons/video_embed.svg");
}

// An empty Delta leaves the single empty block that a cleared document has, and read() returns
// that block as one "\n".
void write(const QuillDelta &delta, QTextDocument &document)
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    const QList<QuillDelta::Line> lines = delta.lines();
    // The lists of the current run of list lines, by nesting level and kind.
    QHash<QString, QTextList *> lists;
    bool first = true;
    for (const QuillDelta::Line &line : lines) {
        const QTextBlockFormat blockFormat = blockFormatFor(line.attributes);
        // A cleared document already holds one block, so the first line formats it; inserting here
        // would put an empty line on top.
        if (first)
            cursor.setBlockFormat(blockFormat);
        else
            cursor.insertBlock(blockFormat);
        first = false;
        const QString list = line.attributes.value(QStringLiteral("list")).toString();
        // A line outside a list ends the run, so a numbered item after it starts a new list and
        // counts from 1 again.
        if (list.isEmpty()) {
            lists.clear();
        } else {
            // Qt counts list indent from 1 and the Delta from 0: a missing "indent" gives level 1
            // and "indent" 1 gives level 2. Negative values count as 0. read() subtracts the 1
            // again.
            const int level = 1 + std::max(0, line.attributes.value(QStringLiteral("indent")).toInt());
            const QString key = QString::number(level) + QLatin1Char(':') + QString::number(listStyle(list));
            // A shallower line ends the deeper lists.
            for (auto it = lists.begin(); it != lists.end();) {
                if (it.key().section(QLatin1Char(':'), 0, 0).toInt() > level)
                    it = lists.erase(it);
                else
                    ++it;
            }
            // The block must exist before this point, since both branches put the cursor's current
            // block into the list. The document owns the QTextList objects; the hash only borrows
            // them.
            if (QTextList *existing = lists.value(key)) {
                existing->add(cursor.block());
            } else {
                QTextListFormat format;
                format.setStyle(listStyle(list));
                format.setIndent(level);
                lists.insert(key, cursor.createList(format));
            }
        }
        const int header = line.attributes.value(QStringLiteral("header")).toInt();
        const bool codeBlock = line.attributes.value(QStringLiteral("code-block")).toBool();
        for (const DeltaOp &op : line.segments) {
            if (op.isEmbed()) {
                QTextImageFormat image;
                const QTextCharFormat base = charFormatFor(op.attributes, 0, false);
                image.merge(base);
                if (op.embedKind == QLatin1String("video")) {
                    // The name is only the picture to draw; the real address travels in the
                    // property, and that property is what makes read() report a video and not an
                    // image.
                    image.setName(videoPlaceholderUrl());
                    image.setProperty(kVideoUrlProperty, op.embedUrl);
                    image.setWidth(160);
                    image.setHeight(90);
                } else {
                    image.setName(op.embedUrl);
                }
                cursor.insertImage(image);
            } else {
                // Segments hold no "\n", which insertText() would turn into a further block, so a
                // line stays one block.
                cursor.insertText(op.insert, charFormatFor(op.attributes, header, codeBlock));
            }
        }
    }
    cursor.endEditBlock();
    // Without this, undo could take the user back to the state before the content was loaded.
    document.clearUndoRedoStacks();
}

// Rebuilds the Delta block by block. Each block ends with endLine(), even an empty one, so the
// result always closes with a "\n". Attributes equal to the default are left out, which keeps
// plain text mergeable.
QuillDelta read(const QTextDocument &document, ReadOptions options)
{
    QuillDelta delta;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        QVariantMap line;
        const int header = bf.headingLevel();
        if (header >= 1 && header <= 6)
            line.insert(QStringLiteral("header"), header);
        if (bf.property(QTextFormat::BlockQuoteLevel).toInt() >= 1)
            line.insert(QStringLiteral("blockquote"), true);
        const bool codeBlock = bf.hasProperty(QTextFormat::BlockCodeFence);
        if (codeBlock)
            line.insert(QStringLiteral("code-block"), true);
        // Code wins over list membership: a fenced block inside a list item is read as a code line
        // without "list" or "indent".
        if (QTextList *list = block.textList(); list && !codeBlock) {
            const QTextListFormat lf = list->format();
            // Letters and Roman numerals also count as "ordered", so the numbering style itself is
            // not kept.
            QString kind = lf.style() == QTextListFormat::ListDecimal || lf.style() == QTextListFormat::ListLowerAlpha
                                   || lf.style() == QTextListFormat::ListUpperAlpha
                                   || lf.style() == QTextListFormat::ListLowerRoman
                                   || lf.style() == QTextListFormat::ListUpperRoman
                               ? QStringLiteral("ordered")
                               : QStringLiteral("bullet");
            // The marker overrides the list's style, so a checked item in a numbered list reads as
            // "checked".
            if (bf.marker() == QTextBlockFormat::MarkerType::Checked)
                kind = QStringLiteral("checked");
            else if (bf.marker() == QTextBlockFormat::MarkerType::Unchecked)
                kind = QStringLiteral("unchecked");
            line.insert(QStringLiteral("list"), kind);
            if (lf.indent() > 1)
                line.insert(QStringLiteral("indent"), lf.indent() - 1);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            QVariantMap a;
            const bool isLink = cf.isAnchor() && !cf.anchorHref().isEmpty();
            if (!codeBlock) {
                // In a heading the weight comes from the level, so reporting it would add "bold"
                // to each heading after a write and a read.
                if (cf.fontWeight() >= QFont::DemiBold && header == 0)
                    a.insert(kBold, true);
                if (cf.fontItalic())
                    a.insert(kItalic, true);
                const bool linkUnderline = isLink && cf.property(QTextFormat::UserProperty + 2).toBool();
                // An underline has three readings. Drawn for a link it is dropped, either by the
                // mark from charFormatFor() or, for Markdown, because the text is a link.
                // Elsewhere in Markdown it means emphasis and becomes "italic". Otherwise it is
                // the author's "underline".
                if (cf.fontUnderline() && !linkUnderline && !(isLink && options.fromMarkdown)) {
                    if (options.fromMarkdown)
                        a.insert(kItalic, true);
                    else
                        a.insert(kUnderline, true);
                }
                if (cf.fontStrikeOut())
                    a.insert(kStrike, true);
                if (cf.fontFixedPitch() || cf.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
                    a.insert(kCode, true);
                // The property check matters because foreground() and background() return a
                // default brush when nothing was set.
                if (!options.fromMarkdown && cf.hasProperty(QTextFormat::ForegroundBrush)
                    && cf.foreground().style() != Qt::NoBrush)
                    a.insert(kColor, colorName(cf.foreground()));
                if (!options.fromMarkdown && cf.hasProperty(QTextFormat::BackgroundBrush)
                    && cf.background().style() != Qt::NoBrush)
                    a.insert(kBackground, colorName(cf.background()));
                if (isLink)
                    a.insert(kLink, cf.anchorHref());
            }
            if (cf.isImageFormat()) {
                const QTextImageFormat image = cf.toImageFormat();
                a.remove(kCode);
                const QString video = image.property(kVideoUrlProperty).toString();
                // Qt joins neighbouring characters with equal formats into one fragment, so the
                // same picture twice in a row arrives as one fragment of length 2 and must give
                // two embeds.
                for (qsizetype i = 0; i < fragment.length(); ++i) {
                    if (!video.isEmpty())
                        delta.insertEmbed(QStringLiteral("video"), video, a);
                    else
                        delta.insertEmbed(QStringLiteral("image"), image.name(), a);
                }
                continue;
            }
            QString text = fragment.text();
            // A soft break inside a block becomes a blank, because a Delta line has no inner
            // breaks. Object characters that carry no image format are removed, as nothing in the
            // Delta could stand for them.
            text.replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar(0x2029), QLatin1Char(' '));
            text.remove(QChar(0xFFFC));
            delta.insert(text, a);
        }
        delta.endLine(line);
    }
    return delta;
}

} // namespace verta::publishing::RichTextDocument
