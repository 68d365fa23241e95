/*
 * Checks the conversion between Delta, the editor's list of text runs and line formats, and GitHub
 * Markdown. Fixed tables come first: pairs that must match exactly in both directions, then cases
 * that hold in one direction only, then Markdown the reader must refuse by throwing. One test
 * sends a Delta through a QTextDocument instead of Markdown. The last two use generated input,
 * where an exact match can't be asked for, so they compare the visible text through the helpers at
 * the top.
 */
#include <QtTest>

#include "features/publishing/domain/delta_markdown.h"
#include "features/publishing/domain/quill_delta.h"
#include "features/publishing/domain/rich_text_document.h"

#include "test_registry.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextDocument>

using namespace verta::publishing;

// Lets QtTest keep a QuillDelta in a data column and fetch it back. The macro has to stand outside
// any namespace, with the full type name.
Q_DECLARE_METATYPE(verta::publishing::QuillDelta)

namespace verta::publishing {
// QCOMPARE finds this by argument-dependent lookup, so it must live in the namespace of
// QuillDelta; elsewhere a failed comparison would print no values. QtTest frees the result with
// delete[], which is why it comes from qstrdup.
char *toString(const QuillDelta &delta)
{
    return qstrdup(QJsonDocument(delta.toJson()).toJson(QJsonDocument::Compact).constData());
}
} // namespace verta::publishing

namespace {

// Builds a map with one attribute. The value defaults to true for switches such as bold; links,
// headers and lists pass their own.
QVariantMap on(const QString &key, const QVariant &value = true)
{
    return {{key, value}};
}

// One line of text. Block formats such as header or list belong to the line's end, not to its
// characters, so they go to endLine. The result is a whole delta, and rows chain further inserts
// onto it.
QuillDelta para(const QString &text, const QVariantMap &inlineAttrs = {}, const QVariantMap &line = {})
{
    return QuillDelta().insert(text, inlineAttrs).endLine(line);
}

// The text a reader sees: every run of blanks one blank, lines without their blanks, no empty lines.
QString visibleText(const QString &text)
{
    QStringList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Tabs and repeated blanks become one blank and the ends are trimmed: "  a   b " gives "a
        // b". A line of blanks becomes empty and is dropped below.
        const QString s = line.simplified();
        if (!s.isEmpty())
            out << s;
    }
    return out.join(QLatin1Char('\n'));
}

// Every character of `original` is in `result`, in order (marks the reader did not take may
// remain as characters, but nothing of the author's text goes missing).
bool keepsEveryCharacter(const QString &original, const QString &result)
{
    // `at` only moves forward, so each character of the result is used at most once. "a*b" is
    // found in "a\*b" by stepping over the backslash, but "aa" isn't found in "a": after the first
    // match `at` equals the size.
    qsizetype at = 0;
    for (QChar c : original) {
        // Blanks are passed over because the conversion may merge or drop them; only the other
        // characters must survive.
        if (c.isSpace())
            continue;
        while (at < result.size() && result.at(at) != c)
            ++at;
        if (at == result.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace

// The body of a news item goes from the editor's Delta to GitHub Markdown and back: every toolbar
// format and embed, escaping, the structures that make the reader fall back to plain text, and
// random documents.
class TstDeltaMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is used in both directions, so the delta must be exactly what the reader builds and
    // the text exactly what the writer emits. Other spellings of the same format belong in the
    // reader's own table.
    void roundTrip_data()
    {
        QTest::addColumn<QuillDelta>("delta");
        QTest::addColumn<QString>("markdown");

        QTest::newRow("plain") << para(QStringLiteral("Старт в субботу")) << QStringLiteral("Старт в субботу");
        QTest::newRow("bold")
            << QuillDelta().insert(QStringLiteral("a ")).insert(QStringLiteral("b"), on("bold")).endLine()
            << QStringLiteral("a **b**");
        QTest::newRow("italic") << QuillDelta().insert(QStringLiteral("x"), on("italic")).endLine()
                                << QStringLiteral("*x*");
        QTest::newRow("strike") << QuillDelta().insert(QStringLiteral("old"), on("strike")).endLine()
                                << QStringLiteral("~~old~~");
        QTest::newRow("inline code")
            << QuillDelta().insert(QStringLiteral("run ")).insert(QStringLiteral("a*b"), on("code")).endLine()
            << QStringLiteral("run `a*b`");
        // A code span ends at a run of backticks as long as the one that opened it, so a text
        // holding one backtick needs two around it.
        QTest::newRow("code with a backtick")
            << QuillDelta().insert(QStringLiteral("a`b"), on("code")).endLine() << QStringLiteral("``a`b``");
        QTest::newRow("bold italic")
            << QuillDelta().insert(QStringLiteral("x"), {{"bold", true}, {"italic", true}}).endLine()
            << QStringLiteral("***x***");
        // Bold stays open across both runs and italic is nested inside. The three closing
        // asterisks end the italic first and then the bold.
        QTest::newRow("bold then bold italic") << QuillDelta()
                                                      .insert(QStringLiteral("ab"), on("bold"))
                                                      .insert(QStringLiteral("cd"), {{"bold", true}, {"italic", true}})
                                                      .endLine()
                                               << QStringLiteral("**ab*cd***");
        // In CommonMark a closing mark that follows punctuation can't close right before a letter,
        // so `**a.**b` would stay plain text. Writing b as &#98; puts an ampersand, which is
        // punctuation, after the mark.
        QTest::newRow("mark after punctuation before a letter")
            << QuillDelta().insert(QStringLiteral("a."), on("bold")).insert(QStringLiteral("b")).endLine()
            << QStringLiteral("**a.**&#98;");
        // The mirror case: an opening mark before punctuation can't open right after a letter. The
        // a becomes &#97;, so the character before the mark is a semicolon.
        QTest::newRow("mark after a letter before punctuation")
            << QuillDelta().insert(QStringLiteral("a")).insert(QStringLiteral(".b"), on("italic")).endLine()
            << QStringLiteral("&#97;*.b*");
        QTest::newRow("link") << QuillDelta()
                                     .insert(QStringLiteral("Регламент"),
                                             on("link", QStringLiteral("https://x.example/r")))
                                     .endLine()
                              << QStringLiteral("[Регламент](https://x.example/r)");
        QTest::newRow("bold link") << QuillDelta()
                                          .insert(QStringLiteral("r"),
                                                  {{"link", QStringLiteral("https://x.example/")}, {"bold", true}})
                                          .endLine()
                                   << QStringLiteral("[**r**](https://x.example/)");
        QTest::newRow("heading 1") << para(QStringLiteral("Итоги"), {}, on("header", 1)) << QStringLiteral("# Итоги");
        QTest::newRow("heading 3") << para(QStringLiteral("Итоги"), {}, on("header", 3)) << QStringLiteral("### Итоги");
        QTest::newRow("bullets") << para(QStringLiteral("a"), {}, on("list", "bullet"))
                                        .insert(QStringLiteral("b"))
                                        .endLine(on("list", "bullet"))
                                 << QStringLiteral("- a\n- b");
        QTest::newRow("numbered") << para(QStringLiteral("a"), {}, on("list", "ordered"))
                                         .insert(QStringLiteral("b"))
                                         .endLine(on("list", "ordered"))
                                  << QStringLiteral("1. a\n2. b");
        QTest::newRow("check list") << para(QStringLiteral("todo"), {}, on("list", "unchecked"))
                                           .insert(QStringLiteral("done"))
                                           .endLine(on("list", "checked"))
                                    << QStringLiteral("- [ ] todo\n- [x] done");
        // One indent level is written as four blanks before the marker.
        QTest::newRow("nested list (indent)") << para(QStringLiteral("a"), {}, on("list", "bullet"))
                                                     .insert(QStringLiteral("b"))
                                                     .endLine({{"list", "bullet"}, {"indent", 1}})
                                              << QStringLiteral("- a\n    - b");
        // Each quoted line is a paragraph of its own, so an empty quoted line stands between them;
        // without it the reader would join both into "one two".
        QTest::newRow("quote")
            << para(QStringLiteral("one"), {}, on("blockquote")).insert(QStringLiteral("two")).endLine(on("blockquote"))
            << QStringLiteral("> one\n>\n> two");
        // Neighbouring code lines share one fence. Inside it nothing is escaped, and the leading
        // blanks are part of the text.
        QTest::newRow("code block") << para(QStringLiteral("int a = 1;"), {}, on("code-block"))
                                           .insert(QStringLiteral("  *b*"))
                                           .endLine(on("code-block"))
                                    << QStringLiteral("```\nint a = 1;\n  *b*\n```");
        QTest::newRow("image")
            << QuillDelta().insertEmbed(QStringLiteral("image"), QStringLiteral("https://x.example/a.png")).endLine()
            << QStringLiteral("![](https://x.example/a.png)");
        QTest::newRow("image inside text")
            << QuillDelta()
                   .insert(QStringLiteral("see "))
                   .insertEmbed(QStringLiteral("image"), QStringLiteral("https://x.example/a.png"))
                   .insert(QStringLiteral(" here"))
                   .endLine()
            << QStringLiteral("see ![](https://x.example/a.png) here");
        // Markdown has no video, so the embed becomes a link with this fixed label, and the reader
        // turns that link back into a video.
        QTest::newRow("video")
            << QuillDelta().insertEmbed(QStringLiteral("video"), QStringLiteral("https://v.example/1.mp4")).endLine()
            << QStringLiteral("[▶ Видео](https://v.example/1.mp4)");
        QTest::newRow("paragraphs") << para(QStringLiteral("a")).insert(QStringLiteral("b")).endLine()
                                    << QStringLiteral("a\n\nb");
        // Unescaped, the leading # would make a heading, the asterisks emphasis and <b> an HTML
        // tag. The slash has no such meaning here and stays bare.
        QTest::newRow("special characters stay text")
            << para(QStringLiteral("# not *a* [head] <b>x</b> _u_ ~s~ 5 & 6 | !"))
            << QStringLiteral("\\# not \\*a\\* \\[head\\] \\<b\\>x\\</b\\> \\_u\\_ \\~s\\~ 5 \\& 6 \\| \\!");
        // The marker is escaped just enough to stop being one: the dash itself, but for "1." the
        // dot, since a backslash before a digit isn't an escape in Markdown.
        QTest::newRow("line starting like a list")
            << para(QStringLiteral("- dash")).insert(QStringLiteral("1. one")).endLine()
            << QStringLiteral("\\- dash\n\n1\\. one");
    }
    void roundTrip()
    {
        QFETCH(QuillDelta, delta);
        QFETCH(QString, markdown);
        QCOMPARE(deltaToMarkdown(delta), markdown);
        QCOMPARE(markdownToDelta(markdown), delta);
    }

    // Formats without a Markdown form are left out; their text stays.
    void formatsWithoutMarkdown_data()
    {
        QTest::addColumn<QVariantMap>("attributes");
        QTest::newRow("underline") << on("underline");
        QTest::newRow("text colour") << on("color", QStringLiteral("#e53935"));
        QTest::newRow("background colour") << on("background", QStringLiteral("#fff176"));
    }
    void formatsWithoutMarkdown()
    {
        QFETCH(QVariantMap, attributes);
        const QuillDelta delta =
            QuillDelta().insert(QStringLiteral("a ")).insert(QStringLiteral("word"), attributes).endLine();
        // Checked in the writing direction only, because a format that was left out can't come
        // back from the text.
        QCOMPARE(deltaToMarkdown(delta), QStringLiteral("a word"));
    }

    // A closing `**` after a blank doesn't close in CommonMark, so the trailing blank of the bold
    // run is moved behind the mark. The blank loses its bold on the way, hence no check back.
    void blanksStayOutsideTheMarks()
    {
        const QuillDelta delta =
            QuillDelta().insert(QStringLiteral("bold "), on("bold")).insert(QStringLiteral("plain")).endLine();
        QCOMPARE(deltaToMarkdown(delta), QStringLiteral("**bold** plain"));
    }

    // Valid Markdown that the writer spells differently or wouldn't produce, so only reading is
    // checked. A soft break turns into one blank, and the description of an image is dropped.
    void readerOfPortalMarkdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QuillDelta>("delta");
        QTest::newRow("underscore emphasis")
            << QStringLiteral("_x_") << QuillDelta().insert(QStringLiteral("x"), on("italic")).endLine();
        QTest::newRow("soft line break") << QStringLiteral("a\nb") << para(QStringLiteral("a b"));
        QTest::newRow("star bullets") << QStringLiteral("* a") << para(QStringLiteral("a"), {}, on("list", "bullet"));
        QTest::newRow("image with a description")
            << QStringLiteral("![Старт](https://x.example/s.png)")
            << QuillDelta().insertEmbed(QStringLiteral("image"), QStringLiteral("https://x.example/s.png")).endLine();
        QTest::newRow("automatic link") << QStringLiteral("<https://x.example/>")
                                        << QuillDelta()
                                               .insert(QStringLiteral("https://x.example/"),
                                                       on("link", QStringLiteral("https://x.example/")))
                                               .endLine();
        QTest::newRow("tilde fence") << QStringLiteral("~~~\ncode\n~~~")
                                     << para(QStringLiteral("code"), {}, on("code-block"));
    }
    void readerOfPortalMarkdown()
    {
        QFETCH(QString, markdown);
        QFETCH(QuillDelta, delta);
        QCOMPARE(markdownToDelta(markdown), delta);
    }

    // What the model cannot carry is refused, so the composer keeps the text as it is.
    void refusedMarkdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("table") << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
        // The second row has too few columns to form a table in GitHub Markdown; it must be
        // refused all the same, not taken as plain text.
        QTest::newRow("broken table") << QStringLiteral("| a | b |\n|---|\n| 1 | 2 | 3 |");
        QTest::newRow("html block") << QStringLiteral("<div>x</div>");
        QTest::newRow("script") << QStringLiteral("text <script>alert(1)</script>");
        QTest::newRow("html comment") << QStringLiteral("a <!-- b -->");
        QTest::newRow("rule") << QStringLiteral("a\n\n---\n\nb");
        QTest::newRow("quote in quote") << QStringLiteral("> > deep");
        QString deep;
        // Each line is indented two blanks more than the one before, exactly the width of "- ", so
        // each opens a list inside the last: twelve levels, the deepest after 22 blanks.
        for (int i = 0; i < 12; ++i)
            deep += QString(2 * i, QLatin1Char(' ')) + QStringLiteral("- level\n");
        QTest::newRow("deep nesting") << deep;
    }
    void refusedMarkdown()
    {
        QFETCH(QString, markdown);
        // The type matters: the random test below catches this same exception as the sign of a
        // refusal, and any unrelated one fails the row.
        QVERIFY_THROWS_EXCEPTION(MarkdownConversionError, markdownToDelta(markdown));
    }

    void htmlInCodeIsNotRefused()
    {
        // Tags in a code span or a fence are literal characters, so the reader must look at parsed
        // code, not search the raw text for angle brackets. In the plain text the marks are gone
        // and each line ends with one newline.
        const QuillDelta delta = markdownToDelta(QStringLiteral("`<b>` and\n\n```\n<div>\n```"));
        QCOMPARE(delta.plainText(), QStringLiteral("<b> and\n<div>\n"));
    }

    // The editor's document carries the same Delta it was given.
    void documentCarriesTheDelta()
    {
        // Holds underline and both colours as well, which Markdown drops: the editor's document
        // must keep them. Neighbouring runs differ in their attributes, so they must come back as
        // separate runs.
        const QuillDelta delta = QuillDelta()
                                     .insert(QStringLiteral("Заголовок"))
                                     .endLine(on("header", 2))
                                     .insert(QStringLiteral("a "))
                                     .insert(QStringLiteral("b"), on("bold"))
                                     .insert(QStringLiteral("c"), on("underline"))
                                     .insert(QStringLiteral("d"), on("color", QStringLiteral("#e53935")))
                                     .insert(QStringLiteral("e"), on("background", QStringLiteral("#fff176")))
                                     .insert(QStringLiteral("l"), on("link", QStringLiteral("https://x.example/")))
                                     .endLine()
                                     .insert(QStringLiteral("one"))
                                     .endLine(on("list", "ordered"))
                                     .insert(QStringLiteral("two"))
                                     .endLine({{"list", "ordered"}, {"indent", 1}})
                                     .insert(QStringLiteral("task"))
                                     .endLine(on("list", "checked"))
                                     .insertEmbed(QStringLiteral("image"), QStringLiteral("https://x.example/i.png"))
                                     .endLine()
                                     .insertEmbed(QStringLiteral("video"), QStringLiteral("https://v.example/v.mp4"))
                                     .endLine()
                                     .insert(QStringLiteral("q"))
                                     .endLine(on("blockquote"))
                                     .insert(QStringLiteral("code"))
                                     .endLine(on("code-block"));
        QTextDocument document;
        RichTextDocument::write(delta, document);
        QCOMPARE(RichTextDocument::read(document), delta);
    }

    // Random documents over every format: the text survives the round trip through Markdown and
    // nothing crashes.
    void randomDocumentsKeepTheirText()
    {
        // A fixed seed gives the same documents on every run, so a failure can be repeated. Adding
        // a word, a format or another draw changes all documents after it.
        QRandomGenerator random(20270527);
        // Half-finished marks, list markers, tags and an entity, mixed with Latin, Cyrillic and
        // Kazakh letters, so that escaping is needed nearly everywhere.
        const QStringList words{
            QStringLiteral("гонка"), QStringLiteral("rally"), QStringLiteral("4x4"),   QStringLiteral("a*b"),
            QStringLiteral("_x_"),   QStringLiteral("[1]"),   QStringLiteral("#7"),    QStringLiteral("<tag>"),
            QStringLiteral("`q`"),   QStringLiteral("~~"),    QStringLiteral("1."),    QStringLiteral("-"),
            QStringLiteral("!"),     QStringLiteral("&amp;"), QStringLiteral("Қазақ"), QStringLiteral("end.")};
        const QStringList inlineKeys{QStringLiteral("bold"), QStringLiteral("italic"),    QStringLiteral("strike"),
                                     QStringLiteral("code"), QStringLiteral("underline"), QStringLiteral("link")};
        const QList<QVariantMap> lineKinds{{},
                                           on("header", 2),
                                           on("blockquote"),
                                           on("code-block"),
                                           on("list", "bullet"),
                                           on("list", "ordered"),
                                           on("list", "unchecked"),
                                           {{"list", "checked"}, {"indent", 1}}};
        for (int round = 0; round < 300; ++round) {
            QuillDelta delta;
            const int lineCount = 1 + random.bounded(6);
            for (int l = 0; l < lineCount; ++l) {
                const QVariantMap line = lineKinds.at(random.bounded(lineKinds.size()));
                const int runs = 1 + random.bounded(4);
                for (int r = 0; r < runs; ++r) {
                    QString text;
                    const int n = 1 + random.bounded(3);
                    // A blank follows two words out of three; otherwise they are glued together,
                    // which yields sequences such as "a*b~~" that no table row covers.
                    for (int w = 0; w < n; ++w)
                        text += words.at(random.bounded(words.size()))
                                + (random.bounded(3) ? QStringLiteral(" ") : QString());
                    QVariantMap attrs;
                    // Code lines get no inline formats, as a fence can't hold any. On other lines
                    // each key is drawn on its own with a chance of one in five, so several can
                    // meet on one run, code and link included.
                    if (!line.contains(QStringLiteral("code-block"))) {
                        for (const QString &key : inlineKeys) {
                            if (random.bounded(5) == 0)
                                attrs.insert(key, key == QLatin1String("link")
                                                      ? QVariant(QStringLiteral("https://x.example/p"))
                                                      : QVariant(true));
                        }
                    }
                    delta.insert(text, attrs);
                }
                delta.endLine(line);
            }
            const QString markdown = deltaToMarkdown(delta);
            QuillDelta back;
            try {
                back = markdownToDelta(markdown);
            } catch (const MarkdownConversionError &e) {
                // Whatever the writer emits, the reader must accept, so a refusal is a failure
                // here. The message carries the Markdown, which is what one needs to reproduce it.
                QFAIL(qPrintable(QStringLiteral("refused (%1): %2").arg(QString::fromUtf8(e.what()), markdown)));
            }
            const QString got = visibleText(back.plainText());
            const QString expected = visibleText(delta.plainText());
            // Weaker than equality on purpose: extra characters may appear in `got`, but none of
            // `expected` may be lost or change order. The original goes first; swapped, the check
            // would let lost text pass.
            QVERIFY2(keepsEveryCharacter(expected, got),
                     qPrintable(QStringLiteral("\n%1\n%2\n%3").arg(got, expected, markdown)));
        }
    }

    void largeBodyConvertsQuickly()
    {
        QString markdown;
        // The size counts UTF-16 units, so the loop stops a little above 1048576 of them, after
        // more than ten thousand paragraphs. The running length at the end of each makes its text
        // different from the others.
        while (markdown.size() < 1024 * 1024)
            markdown += QStringLiteral("Абзац с **жирным** словом и [ссылкой](https://x.example/). ")
                        + QString::number(markdown.size()) + QStringLiteral("\n\n");
        QElapsedTimer clock;
        clock.start();
        const QuillDelta delta = markdownToDelta(markdown);
        const QString again = deltaToMarkdown(delta);
        // The limit covers one reading and one writing together. It is wide enough for a slow
        // machine, yet work that grows with the square of the length would likely exceed it.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // Outside the timed part: the written text is read once more and must show the same words,
        // so speed isn't gained by dropping content.
        QCOMPARE(visibleText(markdownToDelta(again).plainText()), visibleText(delta.plainText()));
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file rather than a header; without it the slots and meta-object would be missing at link time.
VERTA_TEST_CLASS(TstDeltaMarkdown)
#include "tst_delta_markdown.moc"
