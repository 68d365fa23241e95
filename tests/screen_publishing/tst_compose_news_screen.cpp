#include <QtTest>

#include "author_module.h"
#include "platform/files/file_picker.h"
#include "platform/router/navigation_router.h"
#include "platform/speech/speech_recognizer.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "test_registry.h"
#include "scripted_file_picker.h"
#include "scripted_speech_engine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using testing::AppWindowFixture;

namespace {
const QString kAuthor = QStringLiteral("ekaterina.popova@example.com");
}

// The news composer in the running application against the stand-in, driven by mouse and keys:
// from the news feed's publish button, a body composed with the toolbar, an image inserted
// through the picker, a dictated sentence, the save, and the new item in the feed.
class TstComposeNewsScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // Shared with the application through the provider override. The picture must be set here
    // before the toolbar's image button is clicked.
    std::shared_ptr<files::ScriptedFilePicker> m_picker = std::make_shared<files::ScriptedFilePicker>();
    // Not owned: the engine belongs to the recognizer handed to the application, and the pointer
    // is good for as long as that recognizer lives.
    speech::ScriptedSpeechEngine *m_engine = nullptr;
    QTemporaryDir m_files;

    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    void typeInto(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }
    // Gives the editor's text property, which is rich text with its markup. It serves to find an
    // inserted image's address; to compare what is written, use bodyText(). A missing editor gives
    // an empty string.
    QString body() const
    {
        QQuickItem *edit = m_app.item(QStringLiteral("composeBody"));
        return edit ? edit->property("text").toString() : QString();
    }

    // The body as the member reads it, without its rich-text markup.
    QString bodyText() const
    {
        QQuickItem *edit = m_app.item(QStringLiteral("composeBody"));
        QString text;
        // getText() is called by name through the meta-object, with the range from 0 to the full
        // length, so the test needs no C++ type for the QML editor. Without an editor the result
        // stays empty.
        if (edit)
            QMetaObject::invokeMethod(edit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                      Q_ARG(int, edit->property("length").toInt()));
        // The text document separates paragraphs with U+2029. Turned into line feeds, two
        // paragraphs "a" and "b" read "a\nb" and can be compared with Markdown source.
        return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto engine = std::make_unique<speech::ScriptedSpeechEngine>();
        // Taken before the move on the next line, which leaves the unique_ptr empty.
        m_engine = engine.get();
        auto recognizer = std::make_shared<speech::SpeechRecognizer>(std::move(engine));
        QVERIFY2(m_app.start(QStringLiteral("ru"),
                             {files::filePickerProvider.overrideWithValue(std::shared_ptr<files::FilePicker>(m_picker)),
                              speech::speechRecognizerProvider.overrideWithValue(recognizer)}),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kAuthor), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void composeWithToolbarImageAndDictationThenSeeItInTheFeed()
    {
        // Starting from the feed matters at the end too: closing the composer after the save has
        // to return here.
        m_app.router()->go(QStringLiteral("/news"));
        settled(QStringLiteral("newsListScreen"));
        click(QStringLiteral("publishingActionButton"));
        settled(QStringLiteral("composeNewsScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новая новость"));
        // The item is tested for null before isEnabled(), since the macro evaluates the expression
        // again and again while the screen is being built.
        QTRY_VERIFY(m_app.item(QStringLiteral("composeDictation"))
                    && m_app.item(QStringLiteral("composeDictation"))->isEnabled());
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeNewsScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_news_empty")).isEmpty());

        typeInto(QStringLiteral("composeTitle"), QStringLiteral("Финиш сезона"));
        typeInto(QStringLiteral("composeExcerpt"), QStringLiteral("Итоги последнего этапа"));
        click(QStringLiteral("composeAllCategories"));

        // The body: plain text, then a bold word chosen from the toolbar with nothing selected.
        click(QStringLiteral("composeBody"));
        // The space is typed before bold is switched on, and the next one after it is switched
        // off. The markers then enclose the word alone, as the expected "Гонка **прошла** отлично"
        // requires.
        m_app.typeText(QStringLiteral("Гонка "));
        click(QStringLiteral("composerBold"));
        m_app.typeText(QStringLiteral("прошла"));
        // Lets the event loop run for 50 ms so the bold word is in the editor before the format is
        // switched back.
        QTest::qWait(50);
        click(QStringLiteral("composerBold"));
        m_app.typeText(QStringLiteral(" отлично"));
        // A heading line from the drop-down; the next line back to text and made a list item.
        m_app.keyClick(Qt::Key_Return);
        m_app.typeText(QStringLiteral("Призёры"));
        // The line is typed first and made a heading afterwards, so the choice has to act on the
        // whole paragraph at the caret. Item 2 gives "## " in the saved text.
        click(QStringLiteral("composerHeading"));
        click(QStringLiteral("composerHeadingItem_2"));
        // Return must not be pressed before the heading has been applied, or the format could fall
        // on the next line.
        QTRY_COMPARE(m_app.item(QStringLiteral("composerHeading"))->property("currentIndex").toInt(), 2);
        m_app.keyClick(Qt::Key_Return);
        click(QStringLiteral("composerHeading"));
        click(QStringLiteral("composerHeadingItem_0"));
        click(QStringLiteral("composerBullet"));
        m_app.typeText(QStringLiteral("Попова"));

        // An image through the picker, at the caret.
        const QString picture = m_files.filePath(QStringLiteral("finish.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // A picture that could not be written would look like a failed upload later, so the save
        // is checked here.
        QVERIFY(image.save(picture));
        m_picker->chooseFile(picture);
        const int uploads = int(m_app.server()->requests("POST", QStringLiteral("/api/author/upload")).size());
        click(QStringLiteral("composerImage"));
        // Two waits for two steps: first the request reaches the server, then the address from its
        // answer appears in the body. The caret moves to a new line next, and the image has to be
        // in place by then to stay behind "Попова".
        QTRY_COMPARE(int(m_app.server()->requests("POST", QStringLiteral("/api/author/upload")).size()), uploads + 1);
        QTRY_VERIFY2(body().contains(QStringLiteral("/directus/assets/")), qPrintable(body()));

        // Dictation into the body at the caret, on a plain line of its own.
        m_app.keyClick(Qt::Key_End, Qt::ControlModifier);
        m_app.keyClick(Qt::Key_Return);
        // Return in a list starts another item. The button works as a toggle, and this second
        // click takes the new line out of the list, so the dictated text is saved without "- ".
        click(QStringLiteral("composerBullet"));
        click(QStringLiteral("composeDictation"));
        // The engine has to be listening before results are reported to it.
        QTRY_VERIFY(m_engine->isListening());
        QCOMPARE(m_app.textOf(QStringLiteral("composeDictationLine")),
                 QStringLiteral("Диктовка в поле: текст новости"));
        // The same words are reported twice, first with false as interim and then with true as
        // final. The saved line holds "и Смирнов" once, so the final result must replace the
        // interim one and not be added to it.
        m_engine->reportResult(QStringLiteral("и Смирнов"), false);
        m_engine->reportResult(QStringLiteral("и Смирнов"), true);
        click(QStringLiteral("composeDictation"));
        // Dictation has to be over before the preview and the save.
        QTRY_VERIFY(!m_engine->isListening());

        click(QStringLiteral("composeStatusPublished"));
        QVERIFY(m_app.checkLayout(QStringLiteral("composeNewsScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_news_filled")).isEmpty());
        click(QStringLiteral("composeTabPreview"));
        QTRY_VERIFY(m_app.item(QStringLiteral("composePreviewText")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_news_preview")).isEmpty());
        // The save comes after a visit to the preview, so the checks on the body also cover that
        // switching there and back loses no formatting.
        click(QStringLiteral("composeTabEditor"));

        click(QStringLiteral("composeSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Новость опубликована."));
        const QJsonObject sent =
            m_app.server()->requests("POST", QStringLiteral("/api/author/news")).last().json().toObject();
        const QString content = sent.value(QStringLiteral("content")).toString();
        // Blank lines between blocks are dropped, so four lines remain: the paragraph, the
        // heading, the list item with its image, and the dictated line.
        const QStringList lines = content.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("Гонка **прошла** отлично"));
        QCOMPARE(lines.at(1), QStringLiteral("## Призёры"));
        // A pattern is used because the server's port and the asset's name differ from run to run.
        // The anchors make sure that nothing else is on the line, and the empty brackets are the
        // image's missing description.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^- Попова!\\[\\]\\(http://127\\.0\\.0\\.1:\\d+/directus/assets/[^)]+\\)$"))
                     .match(lines.at(2))
                     .hasMatch(),
                 qPrintable(lines.at(2)));
        QCOMPARE(lines.at(3), QStringLiteral("и Смирнов"));
        QCOMPARE(sent.value(QStringLiteral("title")).toString(), QStringLiteral("Финиш сезона"));
        QCOMPARE(sent.value(QStringLiteral("status")).toString(), QStringLiteral("published"));

        // The composer closed; the content server serves the item, and its page opens from it.
        settled(QStringLiteral("newsListScreen"));
        // The server assigns the id, so the item is found by its title. If no row matches, id
        // stays 0 and the check after the loop fails; with several matches the last would win.
        qint64 id = 0;
        for (const QJsonValue &row : m_app.server()->collection(QStringLiteral("news")))
            if (row.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Финиш сезона"))
                id = row.toObject().value(QStringLiteral("id")).toInteger();
        QVERIFY(id > 0);
        m_app.router()->go(QStringLiteral("/news/") + QString::number(id));
        settled(QStringLiteral("newsDetailScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("newsDetailTitle")), QStringLiteral("Финиш сезона"));
        // The pause serves the screenshot; no check depends on it.
        QTest::qWait(500);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_news_saved_item")).isEmpty());
    }

    // A body the visual editor cannot carry opens as its Markdown source under a notice, with no
    // formatting offered; what the author types into it is saved as written, never escaped.
    void bodyTheEditorCannotCarryIsEditedAsItsSource()
    {
        // The heading is something the visual editor can produce, as the previous test shows; the
        // table and the link are added to it.
        const QString source = QStringLiteral("## Итоги\n\n| Пилот | Время |\n|---|---|\n| Попова | 1:02 |\n\n"
                                              "Подробнее на [сайте](https://example.com).");
        // setCollection() is given the whole list, so the new row is appended to the present ones.
        // It must be in place before the route with id=951 is opened.
        QJsonArray rows = m_app.server()->collection(QStringLiteral("news"));
        rows.append(QJsonObject{{"id", 951},
                                {"status", "published"},
                                {"title", "Итоги этапа"},
                                {"excerpt", "Таблица времён"},
                                {"content", source},
                                {"category", "cars"},
                                {"date", "2026-05-01T10:00:00"}});
        m_app.server()->setCollection(QStringLiteral("news"), rows);
        m_app.router()->go(QStringLiteral("/publishing/compose/news?id=951"));
        settled(QStringLiteral("composeNewsScreen"));
        // Equality with the source shows that the marks are plain characters in the editor, not
        // turned into formatting.
        QTRY_COMPARE(bodyText(), source);
        QTRY_VERIFY(m_app.item(QStringLiteral("composeBodySourceNotice"))->isVisible());
        QVERIFY(m_app.textOf(QStringLiteral("composeBodySourceNoticeText")).contains(u"исходный Markdown"));
        // The button stays on the toolbar but is disabled, so the check is for its state and not
        // for its absence.
        QVERIFY(!m_app.item(QStringLiteral("composerBold"))->isEnabled());
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeNewsScreen")), qPrintable(m_app.error()));

        click(QStringLiteral("composeBody"));
        m_app.keyClick(Qt::Key_End, Qt::ControlModifier);
        // Two returns give the blank line that starts a new Markdown paragraph, matching the
        // "\n\n" expected below.
        m_app.keyClick(Qt::Key_Return);
        m_app.keyClick(Qt::Key_Return);
        m_app.typeText(QStringLiteral("**Финиш** в 18:00"));
        m_app.keyClick(Qt::Key_B, Qt::ControlModifier); // no formatting in the source
        QTRY_COMPARE(bodyText(), source + QStringLiteral("\n\n**Финиш** в 18:00"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_news_markdown_source")).isEmpty());

        const auto updates = m_app.server()->requests("PUT", QStringLiteral("/api/author/news")).size();
        click(QStringLiteral("composeSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Новость обновлена."));
        const auto sent = m_app.server()->requests("PUT", QStringLiteral("/api/author/news"));
        QCOMPARE(sent.size(), updates + 1);
        // Escaping would put backslashes before the typed asterisks, as in "\*\*Финиш\*\*", and
        // the comparison would fail.
        QCOMPARE(sent.last().json().toObject().value(QStringLiteral("content")).toString(),
                 source + QStringLiteral("\n\n**Финиш** в 18:00"));
    }

    // A save without a body keeps everything and says what is missing.
    void rejectedSaveKeepsTheForm()
    {
        m_app.router()->go(QStringLiteral("/publishing/compose/news"));
        settled(QStringLiteral("composeNewsScreen"));
        // The title is filled while the excerpt and the body stay empty. One message names all
        // three fields, whichever of them is missing.
        typeInto(QStringLiteral("composeTitle"), QStringLiteral("Черновик"));
        click(QStringLiteral("composeSave"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("composeError")),
                     QStringLiteral("Заполните заголовок, краткое описание и текст."));
        QCOMPARE(m_app.item(QStringLiteral("composeTitle"))->property("text").toString(), QStringLiteral("Черновик"));
    }

    // While a save runs the form takes no keys: neither Tab nor typing reaches a field until the
    // save has ended (here refused).
    void keysAreBlockedWhileSaving()
    {
        m_app.router()->go(QStringLiteral("/publishing/compose/news"));
        settled(QStringLiteral("composeNewsScreen"));
        typeInto(QStringLiteral("composeTitle"), QStringLiteral("Старт"));
        typeInto(QStringLiteral("composeExcerpt"), QStringLiteral("Коротко"));
        click(QStringLiteral("composeAllCategories"));
        click(QStringLiteral("composeBody"));
        m_app.typeText(QStringLiteral("Текст"));
        standin::Fault slow;
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/api/author/news");
        // A failing status keeps the composer open after the save, so its fields can still be read
        // at the end. The 1.5 second delay keeps the save running while the keys are sent.
        slow.status = 500;
        slow.delay = std::chrono::milliseconds(1500);
        const QString fault = m_app.server()->setFault(slow);
        click(QStringLiteral("composeSave"));
        // The keys must wait for the busy layer: before it is up, typing into a field is allowed
        // and would spoil the test.
        QTRY_VERIFY(m_app.item(QStringLiteral("composeBusyLayer")));
        // Tab would walk the focus into a field, whose text the keys would then change.
        for (int i = 0; i < 4; ++i) {
            // Four rounds try several places in the focus order, since a single Tab might stop on
            // something that takes no text.
            m_app.keyClick(Qt::Key_Tab);
            m_app.typeText(QStringLiteral("xyz"));
        }
        const auto text = [this](const char *name) {
            return m_app.item(QLatin1String(name))->property("text").toString();
        };
        QCOMPARE(text("composeTitle"), QStringLiteral("Старт"));
        QCOMPARE(text("composeExcerpt"), QStringLiteral("Коротко"));
        // The body's text property holds markup, so it is searched for the typed letters instead
        // of being compared with "Текст".
        QVERIFY(!m_app.item(QStringLiteral("composeBody"))->property("text").toString().contains(u"xyz"));
        // Allows 10 seconds, well above the 1.5 second delay of the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("composeBusyLayer")), 10000);
        m_app.server()->removeFault(fault);
        // Any message will do: the test is about the form coming back after a refused save, not
        // about its wording.
        QTRY_VERIFY(!m_app.textOf(QStringLiteral("composeError")).isEmpty());
        QCOMPARE(text("composeTitle"), QStringLiteral("Старт"));
    }
};

VERTA_TEST_CLASS(TstComposeNewsScreen)
#include "tst_compose_news_screen.moc"
