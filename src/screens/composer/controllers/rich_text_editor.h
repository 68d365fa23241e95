#pragma once

#include "features/publishing/domain/quill_delta.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTextCharFormat>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QTextCursor;

namespace verta::presentation {

// The body editor of a composer: the toolbar's operations on a QTextDocument in the form the
// Delta model reads (RichTextDocument), and the body as Markdown. The document is the one of the
// screen's TextEdit (`textDocument`); until one is set, and in tests, the editor uses its own.
//
// The caret and the selection are the TextEdit's, copied in through `cursorPosition`,
// `selectionStart` and `selectionEnd`. A character format chosen with nothing selected applies to
// the text typed next at the caret. Edits are undoable through undo()/redo(), except replacing
// the whole document (setMarkdown), which clears the history. caretRequested() asks the view to
// move its caret after an insertion. Owns nothing but its own document.
class RichTextEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY selectionChanged)
    Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(bool bold READ bold NOTIFY formatChanged)
    Q_PROPERTY(bool italic READ italic NOTIFY formatChanged)
    Q_PROPERTY(bool underline READ underline NOTIFY formatChanged)
    Q_PROPERTY(bool strike READ strike NOTIFY formatChanged)
    Q_PROPERTY(bool code READ code NOTIFY formatChanged)
    Q_PROPERTY(int headingLevel READ headingLevel NOTIFY formatChanged)
    Q_PROPERTY(QString listKind READ listKind NOTIFY formatChanged)
    Q_PROPERTY(bool quote READ quote NOTIFY formatChanged)
    Q_PROPERTY(bool codeBlock READ codeBlock NOTIFY formatChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoRedoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoRedoChanged)

public:
    explicit RichTextEditor(QObject *parent = nullptr);
    ~RichTextEditor() override;

    QQuickTextDocument *textDocument() const { return m_quickDocument; }
    void setTextDocument(QQuickTextDocument *document);
    QTextDocument *document() const { return m_document; }

    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int v);
    int selectionStart() const { return m_selStart; }
    void setSelectionStart(int v);
    int selectionEnd() const { return m_selEnd; }
    void setSelectionEnd(int v);
    // Places a caret (and an empty selection) in the editor's copy.
    void setCaret(int position);

    bool bold() const;
    bool italic() const;
    bool underline() const;
    bool strike() const;
    bool code() const;
    int headingLevel() const;
    QString listKind() const; // "", "ordered", "bullet", "checked", "unchecked"
    bool quote() const;
    bool codeBlock() const;
    bool canUndo() const;
    bool canRedo() const;

    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void toggleBold();
    Q_INVOKABLE void toggleItalic();
    Q_INVOKABLE void toggleUnderline();
    Q_INVOKABLE void toggleStrike();
    Q_INVOKABLE void toggleCode();
    // "#rrggbb"; an invalid colour removes it.
    Q_INVOKABLE void setTextColor(const QString &color);
    Q_INVOKABLE void setBackgroundColor(const QString &color);
    // Removes every character format of the selection (links among them).
    Q_INVOKABLE void clearFormatting();
    // 0 for normal text, 1..6 for a heading, on the lines of the selection.
    Q_INVOKABLE void setHeading(int level);
    // "ordered", "bullet" or "check"; the same kind again makes the lines plain.
    Q_INVOKABLE void toggleList(const QString &kind);
    Q_INVOKABLE void toggleCodeBlock();
    Q_INVOKABLE void toggleQuote();
    Q_INVOKABLE void indent();
    Q_INVOKABLE void outdent();
    // The selected text becomes a link to `address`; with nothing selected the address is
    // inserted as its own link text. A blank address removes the link.
    Q_INVOKABLE void setLink(const QString &address);
    Q_INVOKABLE void insertImage(const QString &address);
    Q_INVOKABLE void insertVideo(const QString &address);
    // Inserts plain text at `position` (the end when it is outside the text) and asks for the
    // caret right after it.
    void insertTextAt(int position, const QString &text);
    // The selection's base (where it began), or -1 when the editor has no valid caret.
    int baseOffset() const;
    int length() const;

    publishing::QuillDelta delta() const;
    // The document as Markdown (deltaToMarkdown), trimmed.
    QString markdown() const;
    // Replaces the document by the Markdown text's; throws MarkdownConversionError when the model
    // cannot carry it (the document is then unchanged).
    void setMarkdown(const QString &markdown);
    // Replaces the document by unformatted text.
    void setPlainText(const QString &text);

Q_SIGNALS:
    void textDocumentChanged();
    void selectionChanged();
    void formatChanged();
    void undoRedoChanged();
    // The body's text or formats changed.
    void contentChanged();
    void caretRequested(int position);

private:
    void attach(QTextDocument *document);
    QTextCursor selectionCursor() const;
    QTextCharFormat formatAtCaret() const;
    // Applies `change` to each character of the selection; with nothing selected it is kept for
    // the text typed next at the caret.
    void changeChars(const std::function<void(QTextCharFormat &)> &change);
    void applyChars(int from, int to, const std::function<void(QTextCharFormat &)> &change);
    void changeBlocks(const std::function<void(QTextCursor &)> &change);
    void onContentsChange(int position, int removed, int added);
    void insertEmbed(const QString &kind, const QString &address);

    QPointer<QQuickTextDocument> m_quickDocument;
    std::unique_ptr<QTextDocument> m_own;
    QTextDocument *m_document = nullptr;
    QList<QMetaObject::Connection> m_documentConnections;
    int m_cursor = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    std::optional<QTextCharFormat> m_pending; // the format of the text typed next at m_pendingAt
    int m_pendingAt = -1;
    bool m_applying = false;
};

} // namespace verta::presentation
