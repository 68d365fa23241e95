/*
 * Turns toolbar actions into edits of a QTextDocument and converts that document to and from Delta
 * and Markdown. The view's caret and selection arrive as plain offsets, which selectionCursor()
 * clamps and turns into a cursor. Character changes either rewrite the selected runs at once or
 * wait in m_pending until onContentsChange() sees text typed at that spot; line changes go through
 * changeBlocks(). The format getters read the document afresh, so nothing has to be kept in step
 * with it, and formatChanged only tells the view to ask again. attach() must have set m_document
 * before any of this runs, which the constructor sees to.
 */
#include "screens/composer/controllers/rich_text_editor.h"

#include "features/publishing/domain/delta_markdown.h"
#include "features/publishing/domain/rich_text_document.h"

#include <QBrush>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace verta::presentation {

using publishing::QuillDelta;
namespace RichTextDocument = publishing::RichTextDocument;

namespace {

// Marks the underline that a link draws (RichTextDocument reads it as part of the link).
constexpr int kLinkUnderlineProperty = QTextFormat::UserProperty + 2;

// A run of characters [from, to) that shares one format, noted down before applyChars() starts to
// change the document.
struct Piece {
    int from;
    int to;
    QTextCharFormat format;
};

} // namespace

RichTextEditor::RichTextEditor(QObject *parent) : QObject(parent), m_own(std::make_unique<QTextDocument>())
{
    m_own->documentLayout(); // a document reports its changes (contentsChange) once it has a layout
    attach(m_own.get());
}

// The members, m_own among them, are destroyed before the QObject base drops its connections, so
// they are cut here while the object is still whole.
RichTextEditor::~RichTextEditor()
{
    for (const auto &c : std::as_const(m_documentConnections))
        disconnect(c);
}

void RichTextEditor::setTextDocument(QQuickTextDocument *document)
{
    if (document == m_quickDocument)
        return;
    // Read before attach() changes m_document, as delta() reads whichever document is current.
    const QuillDelta current = delta();
    m_quickDocument = document;
    // A null document, or one without a QTextDocument behind it, brings the editor back to its
    // own.
    attach(document && document->textDocument() ? document->textDocument() : m_own.get());
    // The body moves along only into an empty document and only when it has more than blanks; text
    // already in the new document is left as it is.
    if (!current.plainText().trimmed().isEmpty() && m_document->isEmpty())
        RichTextDocument::write(current, *m_document);
    Q_EMIT textDocumentChanged();
    Q_EMIT contentChanged();
    Q_EMIT formatChanged();
}

void RichTextEditor::attach(QTextDocument *document)
{
    // Without this the former document would go on reporting its changes as if they were the
    // current body's.
    for (const auto &c : std::as_const(m_documentConnections))
        disconnect(c);
    m_documentConnections.clear();
    m_document = document;
    // The waiting format belongs to an offset in the former document and means nothing in the new
    // one.
    m_pending.reset();
    m_documentConnections.append(
        connect(document, &QTextDocument::contentsChange, this, &RichTextEditor::onContentsChange));
    // contentsChange, connected above, carries the position and size of an edit and serves
    // m_pending; contentsChanged carries nothing and serves the view.
    m_documentConnections.append(connect(document, &QTextDocument::contentsChanged, this, [this] {
        Q_EMIT contentChanged();
        Q_EMIT formatChanged();
    }));
    m_documentConnections.append(
        connect(document, &QTextDocument::undoAvailable, this, &RichTextEditor::undoRedoChanged));
    m_documentConnections.append(
        connect(document, &QTextDocument::redoAvailable, this, &RichTextEditor::undoRedoChanged));
    // The new document has its own history, so canUndo and canRedo may differ from before.
    Q_EMIT undoRedoChanged();
}

void RichTextEditor::setCursorPosition(int v)
{
    if (v == m_cursor)
        return;
    m_cursor = v;
    // A format chosen at one caret must not turn up in text typed at another. The caret coming
    // back to m_pendingAt does not restore it.
    if (m_pending && m_pendingAt != v)
        m_pending.reset();
    Q_EMIT selectionChanged();
    Q_EMIT formatChanged();
}

void RichTextEditor::setSelectionStart(int v)
{
    if (v == m_selStart)
        return;
    m_selStart = v;
    Q_EMIT selectionChanged();
    Q_EMIT formatChanged();
}

void RichTextEditor::setSelectionEnd(int v)
{
    if (v == m_selEnd)
        return;
    m_selEnd = v;
    Q_EMIT selectionChanged();
    Q_EMIT formatChanged();
}

// Sets all three offsets before it signals, so listeners do not see a half-moved selection. This
// changes only the editor's copy; a caller that wants the view to follow also emits
// caretRequested().
void RichTextEditor::setCaret(int position)
{
    m_cursor = m_selStart = m_selEnd = position;
    m_pending.reset();
    Q_EMIT selectionChanged();
    Q_EMIT formatChanged();
}

int RichTextEditor::length() const
{
    // characterCount() includes the paragraph separator that ends the last block: "abc" counts 4
    // and has length 3, an empty document counts 1 and has length 0.
    return std::max(0, m_document->characterCount() - 1);
}

int RichTextEditor::baseOffset() const
{
    if (m_cursor < 0 || m_cursor > length())
        return -1;
    // The base is the end of the selection where the caret is not. With 2 and 7 selected, a caret
    // at 7 gives 2, and a caret at 2 gives 7.
    if (m_selStart != m_selEnd)
        return m_cursor == m_selEnd ? std::clamp(m_selStart, 0, length()) : std::clamp(m_selEnd, 0, length());
    return m_cursor;
}

// The offsets are copies from the view and may lie outside the text or be in reverse order. In a
// text of length 5, a start of 7 and an end of 2 select 2 to 5. The cursor's position is the
// higher offset, so the getters that use it for line formats report the selection's last line.
QTextCursor RichTextEditor::selectionCursor() const
{
    QTextCursor c(m_document);
    const int len = length();
    const int start = std::clamp(std::min(m_selStart, m_selEnd), 0, len);
    const int end = std::clamp(std::max(m_selStart, m_selEnd), 0, len);
    if (start != end) {
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        c.setPosition(std::clamp(m_cursor, 0, len));
    }
    return c;
}

QTextCharFormat RichTextEditor::formatAtCaret() const
{
    // A format waiting for the next typed text counts as the current one, so the toolbar shows it
    // and a second toggle builds on it.
    if (m_pending && m_pendingAt == m_cursor && m_selStart == m_selEnd)
        return *m_pending;
    QTextCursor c(m_document);
    const int len = length();
    // charFormat() tells the format of the character before the cursor. For a selection from 3 to
    // 6 it is asked at 4, which gives the first selected character.
    if (m_selStart != m_selEnd)
        c.setPosition(std::clamp(std::min(m_selStart, m_selEnd) + 1, 0, len));
    else
        c.setPosition(std::clamp(m_cursor, 0, len));
    return c.charFormat();
}

bool RichTextEditor::bold() const
{
    // setHeading() makes heading text bold, so within a heading that weight does not count as bold
    // chosen by the user.
    return formatAtCaret().fontWeight() >= QFont::DemiBold && headingLevel() == 0;
}
bool RichTextEditor::italic() const
{
    return formatAtCaret().fontItalic();
}
bool RichTextEditor::underline() const
{
    const QTextCharFormat f = formatAtCaret();
    // The underline that setLink() adds carries a mark and is not reported as the user's own.
    return f.fontUnderline() && !f.property(kLinkUnderlineProperty).toBool();
}
bool RichTextEditor::strike() const
{
    return formatAtCaret().fontStrikeOut();
}
bool RichTextEditor::code() const
{
    return formatAtCaret().fontFixedPitch();
}
int RichTextEditor::headingLevel() const
{
    return selectionCursor().blockFormat().headingLevel();
}
bool RichTextEditor::quote() const
{
    return selectionCursor().blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() >= 1;
}
bool RichTextEditor::codeBlock() const
{
    return selectionCursor().blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}
QString RichTextEditor::listKind() const
{
    const QTextCursor c = selectionCursor();
    QTextList *list = c.currentList();
    if (!list)
        return {};
    const QTextBlockFormat bf = c.blockFormat();
    // The marker is asked before the list style, because toggleList() gives check lists the same
    // disc style as bullets.
    if (bf.marker() == QTextBlockFormat::MarkerType::Checked)
        return QStringLiteral("checked");
    if (bf.marker() == QTextBlockFormat::MarkerType::Unchecked)
        return QStringLiteral("unchecked");
    return list->format().style() == QTextListFormat::ListDecimal ? QStringLiteral("ordered")
                                                                  : QStringLiteral("bullet");
}
bool RichTextEditor::canUndo() const
{
    return m_document->isUndoAvailable();
}
bool RichTextEditor::canRedo() const
{
    return m_document->isRedoAvailable();
}

void RichTextEditor::undo()
{
    m_pending.reset();
    m_document->undo();
}

void RichTextEditor::redo()
{
    m_pending.reset();
    m_document->redo();
}

// Changes the characters in [from, to), run by run, so that each run keeps the properties `change`
// does not touch. With runs 0 to 5 and 5 to 10, the range 2 to 8 gives the pieces 2 to 5 and 5 to
// 8.
void RichTextEditor::applyChars(int from, int to, const std::function<void(QTextCharFormat &)> &change)
{
    if (from >= to)
        return;
    // Collected first, because setting a format splits and joins fragments and would upset an
    // iteration under way. The offsets stay right, as no text is added or removed.
    QList<Piece> pieces;
    for (QTextBlock block = m_document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a < b)
                pieces.append({a, b, fragment.charFormat()});
        }
    }
    QTextCursor group(m_document);
    // Makes the pieces one undo step; inside changeBlocks() the blocks nest and the whole action
    // stays a single step.
    group.beginEditBlock();
    m_applying = true;
    for (Piece &piece : pieces) {
        change(piece.format);
        QTextCursor c(m_document);
        c.setPosition(piece.from);
        c.setPosition(piece.to, QTextCursor::KeepAnchor);
        // setCharFormat() replaces the format, whereas merging could not take away a property that
        // `change` has cleared.
        c.setCharFormat(piece.format);
    }
    m_applying = false;
    group.endEditBlock();
}

void RichTextEditor::changeChars(const std::function<void(QTextCharFormat &)> &change)
{
    const QTextCursor c = selectionCursor();
    if (c.hasSelection()) {
        applyChars(c.selectionStart(), c.selectionEnd(), change);
        return;
    }
    // Starts from a format already waiting at this caret, so choosing bold and then italic keeps
    // both.
    QTextCharFormat next = formatAtCaret();
    change(next);
    m_pending = next;
    m_pendingAt = m_cursor;
    // The document has not changed, so its signals do not announce this.
    Q_EMIT formatChanged();
}

void RichTextEditor::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    // Only text that arrives exactly where the format was chosen uses it up. With the caret at 5,
    // typing one letter reports position 5 and added 1, and the range 5 to 6 is formatted.
    if (m_applying || !m_pending || added <= 0 || position != m_pendingAt)
        return;
    // The typed text takes the chosen format; applied once the edit that typed it has ended.
    const QTextCharFormat format = *m_pending;
    m_pending.reset();
    QMetaObject::invokeMethod(
        this,
        [this, position, added, format] {
            // The call runs later, when the text may be shorter than it was, hence the limit by
            // length().
            applyChars(position, std::min(position + added, length()), [format](QTextCharFormat &f) {
                // An image is a character whose format holds its name; overwriting that format
                // would lose the picture.
                if (!f.isImageFormat())
                    f = format;
            });
        },
        Qt::QueuedConnection);
}

// The first selected character decides, and the whole selection follows: outside a heading, a bold
// "a" before a plain "b" leaves both at normal weight. The other character toggles also take the
// opposite of what their getter says.
void RichTextEditor::toggleBold()
{
    const bool on = !bold();
    changeChars([on](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
}

void RichTextEditor::toggleItalic()
{
    const bool on = !italic();
    changeChars([on](QTextCharFormat &f) { f.setFontItalic(on); });
}

void RichTextEditor::toggleUnderline()
{
    const bool on = !underline();
    changeChars([on](QTextCharFormat &f) {
        f.setFontUnderline(on);
        // From here on the underline is the user's choice. Underlining a link thus only drops the
        // mark, and the line stays when the link is removed later.
        f.clearProperty(kLinkUnderlineProperty);
    });
}

void RichTextEditor::toggleStrike()
{
    const bool on = !strike();
    changeChars([on](QTextCharFormat &f) { f.setFontStrikeOut(on); });
}

void RichTextEditor::toggleCode()
{
    const bool on = !code();
    changeChars([on](QTextCharFormat &f) {
        if (on) {
            // code() reads the fixed pitch alone; the family gives the text its look, so both are
            // set and cleared together.
            f.setFontFixedPitch(true);
            f.setFontFamilies({QStringLiteral("monospace")});
        } else {
            f.clearProperty(QTextFormat::FontFixedPitch);
            f.clearProperty(QTextFormat::FontFamilies);
        }
    });
}

void RichTextEditor::setTextColor(const QString &color)
{
    const QColor c(color);
    changeChars([c](QTextCharFormat &f) {
        if (c.isValid())
            f.setForeground(c);
        else
            f.clearForeground();
    });
}

void RichTextEditor::setBackgroundColor(const QString &color)
{
    const QColor c(color);
    changeChars([c](QTextCharFormat &f) {
        if (c.isValid())
            f.setBackground(c);
        else
            f.clearBackground();
    });
}

void RichTextEditor::clearFormatting()
{
    changeChars([](QTextCharFormat &f) {
        // A blank format would turn the image into an ordinary character, so a new image format is
        // built that keeps only the name and, for a video, its address.
        if (f.isImageFormat()) {
            const QTextImageFormat image = f.toImageFormat();
            QTextImageFormat plain;
            plain.setName(image.name());
            if (image.hasProperty(RichTextDocument::kVideoUrlProperty))
                plain.setProperty(RichTextDocument::kVideoUrlProperty,
                                  image.property(RichTextDocument::kVideoUrlProperty));
            f = plain;
        } else {
            f = QTextCharFormat();
        }
    });
}

// Calls `change` once for each line the selection touches, with a cursor at the line's start, all
// as one undo step. With no selection that is the caret's line. A selection that ends at the very
// start of a line includes it: in "ab" and "cd" on two lines, 0 to 3 covers both. `change` must
// not add or remove lines, as the walk goes on from the present one and stops at `last`.
void RichTextEditor::changeBlocks(const std::function<void(QTextCursor &)> &change)
{
    const QTextCursor selection = selectionCursor();
    QTextCursor group(m_document);
    group.beginEditBlock();
    const QTextBlock last = m_document->findBlock(selection.selectionEnd());
    for (QTextBlock block = m_document->findBlock(selection.selectionStart()); block.isValid(); block = block.next()) {
        QTextCursor c(block);
        change(c);
        if (block == last)
            break;
    }
    group.endEditBlock();
}

void RichTextEditor::setHeading(int level)
{
    level = std::clamp(level, 0, 6);
    changeBlocks([this, level](QTextCursor &c) {
        // The edit starts from the line's present format, because setBlockFormat() replaces
        // everything, list membership and quote level included.
        QTextBlockFormat bf = c.blockFormat();
        if (level > 0)
            bf.setHeadingLevel(level);
        else
            bf.clearProperty(QTextFormat::HeadingLevel);
        c.setBlockFormat(bf);
        const auto heading = [level](QTextCharFormat &f) {
            // Level 0 sets the normal weight on the whole line, so bold that the user had put on
            // single words goes as well.
            f.setFontWeight(level > 0 ? QFont::Bold : QFont::Normal);
            if (level > 0)
                f.setProperty(QTextFormat::FontSizeAdjustment, std::max(0, 4 - level));
            else
                f.clearProperty(QTextFormat::FontSizeAdjustment);
        };
        // An empty line has no characters for applyChars() to change; the block's own character
        // format carries the heading there.
        QTextCharFormat blockChars = c.blockCharFormat();
        heading(blockChars);
        c.setBlockCharFormat(blockChars);
        const QTextBlock block = c.block();
        // block.length() counts the separator that ends the line, which is left out.
        applyChars(block.position(), block.position() + block.length() - 1, heading);
    });
    // A waiting format was built on the line's former weight and size.
    m_pending.reset();
    Q_EMIT formatChanged();
}

void RichTextEditor::toggleList(const QString &kind)
{
    const QString current = listKind();
    // The argument "check" has no equal among listKind()'s answers, which are "checked" and
    // "unchecked"; either of them counts as the same kind.
    const bool check = kind == QLatin1String("check");
    const bool same =
        check ? (current == QLatin1String("checked") || current == QLatin1String("unchecked")) : current == kind;
    QTextCursor c = selectionCursor();
    // Joins createList() and the marker changes below into one undo step.
    c.beginEditBlock();
    if (same) {
        changeBlocks([](QTextCursor &b) {
            if (QTextList *list = b.currentList())
                list->remove(b.block());
            // Read after the removal, so that writing it back does not put the line into the list
            // again.
            QTextBlockFormat bf = b.blockFormat();
            bf.setMarker(QTextBlockFormat::MarkerType::NoMarker);
            // Leaving a list turns the list's indent into an indent of the line, which a plain
            // line must not keep.
            bf.setIndent(0);
            b.setBlockFormat(bf);
        });
    } else {
        QTextListFormat lf;
        lf.setStyle(kind == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        lf.setIndent(1);
        // Changing the kind keeps the depth: an ordered list made from bullets at indent 2 stays
        // at 2.
        if (QTextList *list = c.currentList())
            lf.setIndent(list->format().indent());
        c.createList(lf);
        changeBlocks([check](QTextCursor &b) {
            QTextBlockFormat bf = b.blockFormat();
            // Lines that become a check list start unchecked; for the other kinds an old marker
            // must go, or listKind() would still report a check list.
            bf.setMarker(check ? QTextBlockFormat::MarkerType::Unchecked : QTextBlockFormat::MarkerType::NoMarker);
            b.setBlockFormat(bf);
        });
    }
    c.endEditBlock();
    Q_EMIT formatChanged();
}

void RichTextEditor::toggleCodeBlock()
{
    // The selection's last line decides, and all its lines then get the same state.
    const bool on = !codeBlock();
    changeBlocks([this, on](QTextCursor &c) {
        QTextBlockFormat bf = c.blockFormat();
        if (on) {
            if (QTextList *list = c.currentList())
                list->remove(c.block());
            bf.setProperty(QTextFormat::BlockCodeFence, QStringLiteral("`"));
            bf.setNonBreakableLines(true);
            bf.setBackground(QColor(0x80, 0x80, 0x80, 0x30));
            bf.clearProperty(QTextFormat::HeadingLevel);
            bf.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        } else {
            // codeBlock() asks only whether the property is there, so it has to be cleared and not
            // just emptied.
            bf.clearProperty(QTextFormat::BlockCodeFence);
            bf.clearProperty(QTextFormat::BlockNonBreakableLines);
            bf.clearBackground();
        }
        c.setBlockFormat(bf);
        const QTextBlock block = c.block();
        applyChars(block.position(), block.position() + block.length() - 1, [on](QTextCharFormat &f) {
            if (on) {
                f.setFontFixedPitch(true);
                f.setFontFamilies({QStringLiteral("monospace")});
            } else {
                f.clearProperty(QTextFormat::FontFixedPitch);
                f.clearProperty(QTextFormat::FontFamilies);
            }
        });
    });
    Q_EMIT formatChanged();
}

void RichTextEditor::toggleQuote()
{
    const bool on = !quote();
    changeBlocks([on](QTextCursor &c) {
        QTextBlockFormat bf = c.blockFormat();
        if (on) {
            // quote() reads this level; the margin only shows it.
            bf.setProperty(QTextFormat::BlockQuoteLevel, 1);
            bf.setLeftMargin(24);
        } else {
            bf.clearProperty(QTextFormat::BlockQuoteLevel);
            bf.clearProperty(QTextFormat::BlockLeftMargin);
        }
        c.setBlockFormat(bf);
    });
    Q_EMIT formatChanged();
}

void RichTextEditor::indent()
{
    changeBlocks([](QTextCursor &c) {
        QTextList *list = c.currentList();
        if (!list || list->format().indent() >= publishing::kMaxListDepth)
            return;
        QTextListFormat lf = list->format();
        lf.setIndent(lf.indent() + 1);
        // The indent belongs to the list and not to the line. Changing the list's format would
        // move all its items, so this line gets a new list one level deeper in the same style.
        c.createList(lf);
    });
    Q_EMIT formatChanged();
}

void RichTextEditor::outdent()
{
    changeBlocks([](QTextCursor &c) {
        QTextList *list = c.currentList();
        // Indent 1 is the outermost level; a line leaves its list through toggleList().
        if (!list || list->format().indent() <= 1)
            return;
        QTextListFormat lf = list->format();
        lf.setIndent(lf.indent() - 1);
        c.createList(lf);
    });
    Q_EMIT formatChanged();
}

void RichTextEditor::setLink(const QString &address)
{
    const QString href = address.trimmed();
    const auto linkChange = [href](QTextCharFormat &f) {
        if (href.isEmpty()) {
            f.clearProperty(QTextFormat::IsAnchor);
            f.clearProperty(QTextFormat::AnchorHref);
            // Asked before the mark is cleared below: only an underline that came with the link
            // goes, and the user's own stays.
            if (f.property(kLinkUnderlineProperty).toBool())
                f.clearProperty(QTextFormat::TextUnderlineStyle);
            f.clearProperty(kLinkUnderlineProperty);
        } else {
            f.setAnchor(true);
            f.setAnchorHref(href);
            // Text that is underlined already gets no mark. When a link's address is changed, its
            // mark from the first time remains.
            if (!f.fontUnderline())
                f.setProperty(kLinkUnderlineProperty, true);
            f.setFontUnderline(true);
        }
    };
    QTextCursor c = selectionCursor();
    if (c.hasSelection()) {
        applyChars(c.selectionStart(), c.selectionEnd(), linkChange);
        return;
    }
    // With no selection there is no text to take a link from.
    if (href.isEmpty())
        return;
    QTextCharFormat f = formatAtCaret();
    linkChange(f);
    c.insertText(href, f);
    m_pending.reset();
    Q_EMIT caretRequested(c.position());
}

void RichTextEditor::insertEmbed(const QString &kind, const QString &address)
{
    if (address.trimmed().isEmpty())
        return;
    QTextCursor c(m_document);
    c.setPosition(std::clamp(m_cursor, 0, length()));
    QTextImageFormat image;
    if (kind == QLatin1String("video")) {
        // A video stands in the text as a placeholder image, with the real address in a property
        // of its format.
        image.setName(RichTextDocument::videoPlaceholderUrl());
        image.setProperty(RichTextDocument::kVideoUrlProperty, address.trimmed());
        image.setWidth(320);
        image.setHeight(180);
    } else {
        image.setName(address.trimmed());
    }
    c.insertImage(image);
    m_pending.reset();
    // An image takes up one character, so a caret at 4 moves to 5. The editor's copy is set at
    // once, without waiting for the view to answer caretRequested().
    setCaret(c.position());
    Q_EMIT caretRequested(c.position());
}

void RichTextEditor::insertImage(const QString &address)
{
    insertEmbed(QStringLiteral("image"), address);
}
void RichTextEditor::insertVideo(const QString &address)
{
    insertEmbed(QStringLiteral("video"), address);
}

void RichTextEditor::insertTextAt(int position, const QString &text)
{
    if (position < 0 || position > length())
        position = length();
    QTextCursor c(m_document);
    c.setPosition(position);
    c.insertText(text);
    setCaret(c.position());
    Q_EMIT caretRequested(c.position());
}

QuillDelta RichTextEditor::delta() const
{
    return RichTextDocument::read(*m_document);
}

QString RichTextEditor::markdown() const
{
    return publishing::deltaToMarkdown(delta()).trimmed();
}

void RichTextEditor::setMarkdown(const QString &markdown)
{
    // Converted first, because this may throw; the waiting format and the caret are then untouched
    // as well.
    const QuillDelta d = publishing::markdownToDelta(markdown);
    m_pending.reset();
    RichTextDocument::write(d, *m_document);
    setCaret(0);
}

void RichTextEditor::setPlainText(const QString &text)
{
    m_pending.reset();
    m_document->setPlainText(text);
    // The text is a fresh start, so undo() cannot bring back the body before it.
    m_document->clearUndoRedoStacks();
    setCaret(0);
}

} // namespace verta::presentation
