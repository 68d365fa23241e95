/*
 * Converts between the editor's Quill delta and Markdown. Towards Markdown, the delta's lines
 * become blocks one after another, InlineWriter sets the emphasis, links and embeds of each line,
 * and a final pass picks the separator between neighbouring blocks. Back again, Qt's Markdown
 * reader fills a QTextDocument, which RichTextDocument turns into a delta, with checks before it
 * that throw MarkdownConversionError for raw HTML, tables and other structure not accepted here.
 * Videos travel as a link with a fixed text, and both directions must agree on that text.
 */
#include "features/publishing/domain/delta_markdown.h"

#include "features/publishing/domain/rich_text_document.h"

#include <QRegularExpression>

#include <cctype>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace verta::publishing {

namespace {

const QString kVideoLinkText = QStringLiteral("▶ Видео");

// Punctuation as Markdown's emphasis rules see it.
bool isMarkdownPunctuation(QChar c)
{
    // std::ispunct adds ASCII signs such as $, + and =, which Unicode files under symbols and
    // isPunct() leaves out; the bound keeps its argument in the range it is defined for.
    return (c.unicode() < 128 && std::ispunct(c.unicode())) || c.isPunct();
}

// Neither blank nor punctuation: a mark between such a character and punctuation would not count.
bool isWordCharacter(QChar c)
{
    return !c.isSpace() && !isMarkdownPunctuation(c);
}

QString numericEntity(QChar c)
{
    return QStringLiteral("&#") + QString::number(c.unicode()) + QLatin1Char(';');
}

// Plain text escaped so that Markdown reads it back unchanged.
QString escapeText(const QString &text, bool atLineStart)
{
    // These signs can mean something anywhere in a line; the three tested below only as its first
    // character, where they could start a list or underline a heading.
    static const QString always = QStringLiteral("\\`*_[]<>~|#&!");
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (always.contains(c))
            out += QLatin1Char('\\');
        else if (atLineStart && i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('=')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (atLineStart) {
        // "1." or "1)" at the start would begin a numbered list.
        static const QRegularExpression numbered(QStringLiteral("^(\\d{1,9})([.)])"));
        // The match runs on the escaped text and the backslash goes in after the digits: "12. May"
        // becomes "12\. May", while ten digits are left alone because no list number is that long.
        const QRegularExpressionMatch m = numbered.match(out);
        if (m.hasMatch())
            out.insert(m.capturedLength(1), QLatin1Char('\\'));
    }
    return out;
}

QString codeSpan(const QString &text)
{
    // The fence must be longer than the longest run of backticks inside: a`b has a run of 1 and
    // gets two on each side.
    qsizetype longest = 0, run = 0;
    for (QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    // Without a space, a backtick at the edge would merge with the fence. A reader strips one
    // space from each end, so text with its own space on both ends needs an extra pair.
    const bool pad =
        text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`'))
        || (text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' ')) && !text.trimmed().isEmpty());
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + text + space + fence;
}

QString destination(QString url)
{
    // A space or an unpaired bracket would end the destination early, so these are
    // percent-encoded; apart from the blanks trimmed off its ends, the rest of the address stays
    // as it is.
    url = url.trimmed();
    url.replace(QLatin1Char(' '), QStringLiteral("%20"))
        .replace(QLatin1Char('('), QStringLiteral("%28"))
        .replace(QLatin1Char(')'), QStringLiteral("%29"))
        .replace(QLatin1Char('<'), QStringLiteral("%3C"))
        .replace(QLatin1Char('>'), QStringLiteral("%3E"));
    return url;
}

// Writes the inline content of one line, opening and closing the emphasis marks only where the
// formats change, with blanks kept outside the marks (a mark next to a blank does not count).
class InlineWriter {
public:
    explicit InlineWriter(bool lineStart) : m_lineStart(lineStart) {}

    void segment(const DeltaOp &op)
    {
        const QString link = op.attributes.value(QStringLiteral("link")).toString();
        // Neighbouring runs with the same link share one pair of brackets; when the link changes,
        // the open marks close too, so no emphasis reaches across a link's border.
        if (link != m_link)
            closeAll();
        if (op.isEmbed()) {
            // An embed stands outside emphasis: open marks are closed, and its own bold or italic
            // is not written.
            closeMarks(0);
            if (op.embedKind == QLatin1String("video"))
                raw(QStringLiteral("[") + kVideoLinkText + QStringLiteral("](") + destination(op.embedUrl)
                    + QLatin1Char(')'));
            else
                raw(QStringLiteral("![](") + destination(op.embedUrl) + QLatin1Char(')'));
            return;
        }
        const QString text = op.insert;
        qsizetype lead = 0;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        qsizetype tail = text.size();
        while (tail > lead && text.at(tail - 1).isSpace())
            --tail;
        const QString core = text.mid(lead, tail - lead);
        QStringList target;
        if (op.attributes.value(QStringLiteral("bold")).toBool())
            target << QStringLiteral("**");
        if (op.attributes.value(QStringLiteral("italic")).toBool())
            target << QStringLiteral("*");
        if (op.attributes.value(QStringLiteral("strike")).toBool())
            target << QStringLiteral("~~");
        // Blank runs return before any mark is touched: bold "a", plain " ", bold "b" gives **a
        // b**, one pair of marks instead of two.
        if (core.isEmpty()) {
            raw(QString(text.size(), QLatin1Char(' ')));
            return;
        }
        // The marks shared from the outside in stay open, the rest close. From bold to bold italic
        // only * is added, as in **a*b***; from bold italic to italic both close and * opens
        // afresh.
        qsizetype common = 0;
        while (common < target.size() && common < m_marks.size() && target.at(common) == m_marks.at(common))
            ++common;
        closeMarks(common);
        raw(QString(lead, QLatin1Char(' ')));
        if (!link.isEmpty() && m_link.isEmpty()) {
            raw(QStringLiteral("["));
            m_link = link;
        }
        const bool code = op.attributes.value(QStringLiteral("code")).toBool();
        QString written = code ? codeSpan(core) : escapeText(core, m_out.trimmed().isEmpty() && m_lineStart);
        // Only a newly opened mark raises this question: plain "a" followed by bold "(b)" gives
        // &#97;**(b)**.
        if (common < target.size()) {
            // An opening mark between a word character and punctuation would not open: the word
            // character before it is written as a character reference, which is punctuation.
            if (!m_out.isEmpty() && isWordCharacter(m_out.back()) && isMarkdownPunctuation(written.front()))
                m_out.replace(m_out.size() - 1, 1, numericEntity(m_out.back()));
        }
        for (qsizetype i = common; i < target.size(); ++i) {
            raw(target.at(i));
            m_marks << target.at(i);
        }
        // The size test holds only when nothing was written since the last closing mark, neither a
        // blank nor a new mark. Bold "a!" followed by plain "b" gives **a\!**&#98;.
        if (m_afterClosingPunctuation && !written.isEmpty() && isWordCharacter(written.front())
            && m_out.size() == m_closedAt)
            written.replace(0, 1, numericEntity(written.front()));
        raw(written);
        raw(QString(text.size() - tail, QLatin1Char(' ')));
    }

    QString finish()
    {
        closeAll();
        return m_out;
    }

private:
    void raw(const QString &s) { m_out += s; }

    // Closing marks go before the blanks that were written last.
    void closeWith(const QString &mark)
    {
        qsizetype end = m_out.size();
        while (end > 0 && m_out.at(end - 1) == QLatin1Char(' '))
            --end;
        // A closing mark after punctuation and before a word character would not close: the
        // word character that follows is written as a character reference.
        m_afterClosingPunctuation = end > 0 && isMarkdownPunctuation(m_out.at(end - 1)) && end == m_out.size();
        m_out.insert(end, mark);
        m_closedAt = m_out.size();
    }
    void closeMarks(qsizetype keep)
    {
        while (m_marks.size() > keep)
            closeWith(m_marks.takeLast());
    }
    void closeAll()
    {
        closeMarks(0);
        if (!m_link.isEmpty()) {
            closeWith(QStringLiteral("](") + destination(m_link) + QLatin1Char(')'));
            m_link.clear();
        }
    }

    bool m_lineStart;
    bool m_afterClosingPunctuation = false;
    qsizetype m_closedAt = -1;
    QString m_out;
    QStringList m_marks;
    QString m_link;
};

QString inlineMarkdown(const QList<DeltaOp> &segments)
{
    InlineWriter writer(true);
    for (const DeltaOp &op : segments)
        writer.segment(op);
    return writer.finish().trimmed();
}

enum class Kind { Paragraph, Heading, Quote, List, Code, Video };

bool isVideoLine(const QuillDelta::Line &line)
{
    return line.segments.size() == 1 && line.segments.first().isEmbed()
           && line.segments.first().embedKind == QLatin1String("video");
}

} // namespace

QString deltaToMarkdown(const QuillDelta &delta)
{
    const QList<QuillDelta::Line> lines = delta.lines();
    QStringList blocks; // each with the kind that decides how it joins the previous one
    QList<Kind> kinds;
    QList<int> orderedCounters(kMaxListDepth + 1, 0);
    int previousListLevel = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QuillDelta::Line &line = lines.at(i);
        const QVariantMap &a = line.attributes;
        if (a.value(QStringLiteral("code-block")).toBool()) {
            QStringList code;
            while (i < lines.size() && lines.at(i).attributes.value(QStringLiteral("code-block")).toBool())
                code << lines.at(i++).text().remove(QChar(0xFFFC));
            // The inner loop stops on the line after the block, and the outer loop steps forward
            // by itself, so one step back keeps that line from being skipped.
            --i;
            // Starts at 2 for a fence of at least three; a code line that holds four backticks
            // makes it five.
            qsizetype longest = 2;
            for (const QString &c : code) {
                static const QRegularExpression fences(QStringLiteral("`{3,}"));
                auto it = fences.globalMatch(c);
                while (it.hasNext())
                    longest = std::max(longest, it.next().capturedLength());
            }
            const QString fence(longest + 1, QLatin1Char('`'));
            blocks << fence + QLatin1Char('\n') + code.join(QLatin1Char('\n')) + QLatin1Char('\n') + fence;
            kinds << Kind::Code;
            previousListLevel = -1;
            continue;
        }
        const QString list = a.value(QStringLiteral("list")).toString();
        if (!list.isEmpty()) {
            int level = std::clamp(a.value(QStringLiteral("indent")).toInt(), 0, kMaxListDepth - 1);
            // A list can go only one level deeper at a time: where the depth limit allows it,
            // indents of 2, 2 and 0 after a paragraph give levels 0, 1 and 0.
            level = std::min(level, previousListLevel + 1);
            // Deeper numbering starts over when the list returns to a shallower level: after 1,
            // nested 1 and 2, then 2, the next nested item is 1 again.
            for (int deeper = level + 1; deeper <= kMaxListDepth; ++deeper)
                orderedCounters[deeper] = 0;
            QString marker;
            if (list == QLatin1String("ordered"))
                marker = QString::number(++orderedCounters[level]) + QStringLiteral(". ");
            else {
                orderedCounters[level] = 0;
                marker = list == QLatin1String("checked")     ? QStringLiteral("- [x] ")
                         : list == QLatin1String("unchecked") ? QStringLiteral("- [ ] ")
                                                              : QStringLiteral("- ");
            }
            blocks << QString(4 * level, QLatin1Char(' ')) + marker + inlineMarkdown(line.segments);
            kinds << Kind::List;
            previousListLevel = level;
            continue;
        }
        previousListLevel = -1;
        std::fill(orderedCounters.begin(), orderedCounters.end(), 0);
        const QString content = inlineMarkdown(line.segments);
        if (content.isEmpty())
            continue;
        const int header = a.value(QStringLiteral("header")).toInt();
        // Tested before the header and the quote, so a line holding just a video is written
        // without them; videosFromLinkLines recognises it only as a plain paragraph.
        if (isVideoLine(line)) {
            blocks << content;
            kinds << Kind::Video;
        } else if (header >= 1 && header <= 6) {
            blocks << QString(header, QLatin1Char('#')) + QLatin1Char(' ') + content;
            kinds << Kind::Heading;
        } else if (a.value(QStringLiteral("blockquote")).toBool()) {
            blocks << QStringLiteral("> ") + content;
            kinds << Kind::Quote;
        } else {
            blocks << content;
            kinds << Kind::Paragraph;
        }
    }
    QString out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            // List items follow each other directly, and neighbouring quotes are joined by a line
            // with a bare >, which keeps them one quote of two paragraphs; a blank line separates
            // everything else.
            if (kinds.at(i) == Kind::List && kinds.at(i - 1) == Kind::List)
                out += QLatin1Char('\n');
            else if (kinds.at(i) == Kind::Quote && kinds.at(i - 1) == Kind::Quote)
                out += QStringLiteral("\n>\n");
            else
                out += QStringLiteral("\n\n");
        }
        out += blocks.at(i);
    }
    return out;
}

namespace {

// Raw HTML outside code: a tag, a comment or a processing instruction (automatic links such as
// <https://...> and <name@host> are Markdown).
bool holdsRawHtml(const QString &markdown)
{
    static const QRegularExpression tag(QStringLiteral("<(?:[A-Za-z][A-Za-z0-9-]*[\\s/>]|/[A-Za-z]|!--|\\?)"));
    static const QRegularExpression codeSpans(QStringLiteral("(`+)[\\s\\S]*?\\1"));
    bool inFence = false;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence || line.startsWith(QStringLiteral("    ")))
            continue;
        QString outsideCode = line;
        outsideCode.replace(codeSpans, QString());
        // escapeText writes a literal < as \<, so text that this converter wrote itself must not
        // be taken for a tag.
        outsideCode.remove(QStringLiteral("\\<"));
        if (tag.match(outsideCode).hasMatch())
            return true;
    }
    return false;
}

// Qt's reader drops an image whose description is empty; a blank one keeps it.
QString keepBareImages(const QString &markdown)
{
    // deltaToMarkdown writes its images without a description, so without this step they would be
    // lost on the way back.
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~")))
            inFence = !inFence;
        else if (!inFence)
            line.replace(QStringLiteral("![]("), QStringLiteral("![ ]("));
    }
    return lines.join(QLatin1Char('\n'));
}

void checkStructure(const QTextDocument &document)
{
    if (document.rootFrame()->childFrames().size() > 0) {
        // A table is a frame too, so it is looked for first to give the message its more exact
        // name.
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            if (qobject_cast<QTextTable *>(frame))
                throw MarkdownConversionError("a table");
        }
        throw MarkdownConversionError("a frame");
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        if (f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            throw MarkdownConversionError("a horizontal rule");
        if (f.property(QTextFormat::BlockQuoteLevel).toInt() > 1)
            throw MarkdownConversionError("a quote inside a quote");
        // An outermost list has indent 1, so this admits the same depth as the levels 0 to
        // kMaxListDepth - 1 that deltaToMarkdown writes.
        if (block.textList() && block.textList()->format().indent() > kMaxListDepth)
            throw MarkdownConversionError("a list nested too deep");
        if (f.property(QTextFormat::BlockQuoteLevel).toInt() >= 1 && block.textList())
            throw MarkdownConversionError("a list inside a quote");
    }
}

QuillDelta videosFromLinkLines(const QuillDelta &delta)
{
    QuillDelta out;
    const QList<QuillDelta::Line> lines = delta.lines();
    for (const QuillDelta::Line &line : lines) {
        // Reverses what deltaToMarkdown writes for a video line: the link must be the whole line,
        // with no other format on the text or on the line. The same link inside a sentence or a
        // heading stays a link.
        if (line.segments.size() == 1 && !line.segments.first().isEmbed() && line.attributes.isEmpty()
            && line.segments.first().insert.trimmed() == kVideoLinkText && line.segments.first().attributes.size() == 1
            && line.segments.first().attributes.contains(QStringLiteral("link"))) {
            out.insertEmbed(QStringLiteral("video"),
                            line.segments.first().attributes.value(QStringLiteral("link")).toString());
            out.endLine();
            continue;
        }
        for (const DeltaOp &op : line.segments) {
            if (op.isEmbed())
                out.insertEmbed(op.embedKind, op.embedUrl, op.attributes);
            else
                out.insert(op.insert, op.attributes);
        }
        out.endLine(line.attributes);
    }
    return out;
}

} // namespace

QuillDelta markdownToDelta(const QString &markdown)
{
    // Refused before parsing, because MarkdownNoHTML turns HTML off without raising an error, and
    // the caller would not learn that something was not carried over.
    if (holdsRawHtml(markdown))
        throw MarkdownConversionError("raw HTML");
    QTextDocument document;
    document.setMarkdown(keepBareImages(markdown), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                                   | QTextDocument::MarkdownNoHTML));
    checkStructure(document);
    RichTextDocument::ReadOptions options;
    options.fromMarkdown = true;
    return videosFromLinkLines(RichTextDocument::read(document, options));
}

} // namespace verta::publishing
