/*
 * Applies the rich text editor's formatting, list, embed and insertion operations to small
 * documents and checks the Markdown or text that results. The table-driven test keeps each
 * operation as a function, runs it on a new editor holding "alpha beta", and parses the Markdown
 * back to compare the plain text. The other tests prepare their own text for nested list lines, a
 * format set at a bare caret, and the caret after an insertion. Positions count from 0 and lie
 * between characters, with a line break taking one place.
 */
#include <QtTest>

#include "screens/composer/controllers/rich_text_editor.h"
#include "features/publishing/domain/delta_markdown.h"

#include "test_registry.h"

#include <QTextCursor>
#include <QTextDocument>

using verta::presentation::RichTextEditor;

namespace {

using Action = std::function<void(RichTextEditor &)>;

// Selects the text between two positions and leaves the cursor at the far end: 6 to 10 in "alpha
// beta" covers "beta".
void select(RichTextEditor &e, int from, int to)
{
    e.setSelectionStart(from);
    e.setSelectionEnd(to);
    e.setCursorPosition(to);
}

} // namespace

// Lets Action serve as a table column, whose values pass through Qt's meta-type system. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Action)

// The body editor's toolbar operations on a document, read back as the Markdown the composer
// saves: each format and embed, the caret-only formats for the text typed next, undo and redo.
class TstRichTextEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbarActionsGiveTheirMarkdown_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("markdown");
        // Wraps a step so that it runs with the second word selected. The step is captured by
        // value because the wrapper is stored in the table and runs later, in the test function.
        const auto word = [](std::function<void(RichTextEditor &)> f) {
            return Action([f](RichTextEditor &e) {
                select(e, 6, 10); // "beta"
                f(e);
            });
        };
        QTest::newRow("bold") << word([](RichTextEditor &e) { e.toggleBold(); }) << "alpha **beta**";
        QTest::newRow("italic") << word([](RichTextEditor &e) { e.toggleItalic(); }) << "alpha *beta*";
        QTest::newRow("strike") << word([](RichTextEditor &e) { e.toggleStrike(); }) << "alpha ~~beta~~";
        QTest::newRow("inline code") << word([](RichTextEditor &e) { e.toggleCode(); }) << "alpha `beta`";
        // The address goes in with blanks around it and comes out trimmed.
        QTest::newRow("link") << word([](RichTextEditor &e) { e.setLink(QStringLiteral(" https://example.org/a ")); })
                              << "alpha [beta](https://example.org/a)";
        // The selection has to survive the first toggle, or the second would not reach the same
        // word.
        QTest::newRow("bold twice is plain") << word([](RichTextEditor &e) {
            e.toggleBold();
            e.toggleBold();
        }) << "alpha beta";
        // Clearing removes the link as well as the character formats.
        QTest::newRow("clear formatting") << word([](RichTextEditor &e) {
            e.toggleBold();
            e.toggleItalic();
            e.setLink(QStringLiteral("https://example.org"));
            e.clearFormatting();
        }) << "alpha beta";
        // Underline and colours have no Markdown form: the text stays, the mark does not.
        QTest::newRow("underline and colours") << word([](RichTextEditor &e) {
            e.toggleUnderline();
            e.setTextColor(QStringLiteral("#d32f2f"));
            e.setBackgroundColor(QStringLiteral("#fbc02d"));
        }) << "alpha beta";
        // Nothing is selected here: a block format applies to the whole line that holds the caret.
        QTest::newRow("heading 2") << Action([](RichTextEditor &e) { e.setHeading(2); }) << "## alpha beta";
        // Level 0 stands for ordinary text and takes the heading away.
        QTest::newRow("heading back to text") << Action([](RichTextEditor &e) {
            e.setHeading(1);
            e.setHeading(0);
        }) << "alpha beta";
        QTest::newRow("numbered list") << Action([](RichTextEditor &e) { e.toggleList(QStringLiteral("ordered")); })
                                       << "1. alpha beta";
        QTest::newRow("bullet list") << Action([](RichTextEditor &e) { e.toggleList(QStringLiteral("bullet")); })
                                     << "- alpha beta";
        QTest::newRow("check list") << Action([](RichTextEditor &e) { e.toggleList(QStringLiteral("check")); })
                                    << "- [ ] alpha beta";
        QTest::newRow("list toggled off") << Action([](RichTextEditor &e) {
            e.toggleList(QStringLiteral("bullet"));
            e.toggleList(QStringLiteral("bullet"));
        }) << "alpha beta";
        QTest::newRow("quote") << Action([](RichTextEditor &e) { e.toggleQuote(); }) << "> alpha beta";
        QTest::newRow("code block") << Action([](RichTextEditor &e) { e.toggleCodeBlock(); }) << "```\nalpha beta\n```";
        // Position 5 is right after "alpha", so the image lands before the space and the space
        // stays in front of "beta".
        QTest::newRow("image at the caret") << Action([](RichTextEditor &e) {
            e.setCaret(5);
            e.insertImage(QStringLiteral("https://example.org/p.png"));
        }) << "alpha![](https://example.org/p.png) beta";
        // The text is replaced by one ending in a line break. Ten characters and the break make
        // position 11 the start of the empty second line.
        QTest::newRow("video on its own line") << Action([](RichTextEditor &e) {
            e.setPlainText(QStringLiteral("alpha beta\n"));
            e.setCaret(11);
            e.insertVideo(QStringLiteral("https://video.example.org/v/1"));
        }) << "alpha beta\n\n[▶ Видео](https://video.example.org/v/1)";
        // One undo takes back the whole toolbar action.
        QTest::newRow("undo") << word([](RichTextEditor &e) {
            e.toggleBold();
            e.undo();
        }) << "alpha beta";
        QTest::newRow("undo and redo") << word([](RichTextEditor &e) {
            e.toggleBold();
            e.undo();
            e.redo();
        }) << "alpha **beta**";
    }
    void toolbarActionsGiveTheirMarkdown()
    {
        QFETCH(Action, action);
        QFETCH(QString, markdown);
        // Each row gets its own editor, so neither formats nor undo history carry over.
        RichTextEditor editor;
        editor.setPlainText(QStringLiteral("alpha beta"));
        action(editor);
        QCOMPARE(editor.markdown(), markdown);
        // What was written reads back as the same document.
        QCOMPARE(verta::publishing::markdownToDelta(editor.markdown()).plainText(), editor.delta().plainText());
    }

    // Indenting list lines nests them; outdenting brings them back.
    void indentNestsListLines()
    {
        RichTextEditor editor;
        editor.setPlainText(QStringLiteral("one\ntwo"));
        // The range covers both lines: "one" is 0 to 3, the break lies between 3 and 4, and "two"
        // is 4 to 7.
        select(editor, 0, 7);
        editor.toggleList(QStringLiteral("bullet"));
        // Position 5 is inside "two", so only the second line is indented; the level is written as
        // four spaces before the marker.
        editor.setCaret(5);
        editor.indent();
        QCOMPARE(editor.markdown(), QStringLiteral("- one\n    - two"));
        editor.outdent();
        QCOMPARE(editor.markdown(), QStringLiteral("- one\n- two"));
    }

    // A format chosen with nothing selected applies to what is typed next there, and the toolbar
    // shows it on at once.
    void caretFormatAppliesToTypedText()
    {
        RichTextEditor editor;
        editor.setPlainText(QStringLiteral("alpha "));
        editor.setCaret(6);
        editor.toggleBold();
        QVERIFY(editor.bold());
        // Typing is imitated on the document itself, past the editor's methods, so the editor has
        // to notice the new text and give it the chosen format.
        QTextCursor typing(editor.document());
        typing.setPosition(6);
        typing.insertText(QStringLiteral("beta"));
        // Polled, as the format may reach the typed text only after the insertion has returned.
        QTRY_COMPARE(editor.markdown(), QStringLiteral("alpha **beta**"));
        // The toolbar state follows the caret: the start of the text is plain, so bold goes off
        // again.
        editor.setCaret(0);
        QVERIFY(!editor.bold());
    }

    // Inserted text lands at the position, or at the end when the position is not in the text,
    // and the caret is asked for right after it.
    void insertTextAtMovesTheCaret()
    {
        RichTextEditor editor;
        editor.setPlainText(QStringLiteral("alpha beta"));
        QSignalSpy caret(&editor, &RichTextEditor::caretRequested);
        editor.insertTextAt(6, QStringLiteral("new "));
        QCOMPARE(editor.document()->toPlainText(), QStringLiteral("alpha new beta"));
        // Four characters inserted at 6 put the caret at 6 + 4 = 10. takeLast() also removes this
        // request from the spy.
        QCOMPARE(caret.takeLast().at(0).toInt(), 10);
        // -1 is no position in the text, so the mark goes to the end.
        editor.insertTextAt(-1, QStringLiteral("!"));
        QCOMPARE(editor.document()->toPlainText(), QStringLiteral("alpha new beta!"));
        // "alpha new beta" has 14 characters and the mark makes 15, so the offset is at the end of
        // the text.
        QCOMPARE(editor.baseOffset(), 15);
    }
};

VERTA_TEST_CLASS(TstRichTextEditor)
#include "tst_rich_text_editor.moc"
