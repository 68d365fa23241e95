/*
 * Exercises the news composer's state object: it opens a form or loads an item, edits the fields
 * and the rich text body, submits, and compares the outcome with the requests, rows and social
 * tasks held by a local HTTP server. A scripted picker supplies files and a scripted speech engine
 * supplies recognised phrases, so uploads and dictation run without a dialog or a microphone.
 * makeContainer ties these to the state through provider overrides and has to run before the state
 * is created. Tests that look for a message sent while the form opens build the state by hand,
 * because started returns only after opening has ended.
 */
#include <QtTest>

#include "core/config/directus_config.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_category_tags.h"
#include "screens/composer/controllers/publishing_compose_news_state.h"
#include "features/publishing/data/author_api_client.h"
#include "platform/files/file_picker.h"
#include "platform/speech/speech_recognizer.h"

#include "author_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include "test_registry.h"
#include "scripted_file_picker.h"
#include "scripted_speech_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocument>

using namespace verta;
using namespace std::chrono_literals;
using presentation::PublishingComposeNewsState;

namespace {
const QString kAuthor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");

// The file name of the one file part of a multipart body.
QString uploadedName(const standin::RecordedRequest &request)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("filename=\"([^\"]*)\"")).match(QString::fromUtf8(request.body));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

QByteArray png()
{
    // A 1x1 picture.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}
} // namespace

// The news composer's state against the stand-in portal on loopback: the load for an edit, the
// validation, creating and updating, the social tasks (also when the screen is left while the
// item is created), the cover and inline uploads and the dictation over a scripted recogniser.
class TstComposeNewsState : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    // Holds the overrides a state is built on. Calling makeContainer again replaces it, so the
    // states that follow see the new token, content server and speech engine.
    std::unique_ptr<state::ProviderContainer> m_container;
    std::shared_ptr<files::ScriptedFilePicker> m_picker;
    // Not owned here: the recogniser inside the container owns the engine. The pointer is good
    // only while that recogniser lives, and makeContainer points it at the new engine.
    speech::ScriptedSpeechEngine *m_engine = nullptr;
    QString m_token;
    // Kept apart from the server's own address, so that the state can be given a base with surplus
    // slashes.
    QString m_portalBase;

    // With speechAvailable false the engine refuses to initialise, and without a directus address
    // the state has no content server to build image addresses from. Each call also replaces the
    // picker and the engine.
    void makeContainer(bool speechAvailable = true, std::optional<QString> directus = std::nullopt)
    {
        m_picker = std::make_shared<files::ScriptedFilePicker>();
        auto engine = std::make_unique<speech::ScriptedSpeechEngine>();
        // Set before any state exists, because the state initialises the recogniser while it
        // starts.
        engine->initializeSucceeds = speechAvailable;
        // The raw pointer has to be taken before the engine is moved into the recogniser;
        // afterwards the local unique_ptr is empty.
        m_engine = engine.get();
        auto recognizer = std::make_shared<speech::SpeechRecognizer>(std::move(engine));
        const QString token = m_token;
        // The catalogue holds this single event. Its id matches the number 17 in the loaded rows,
        // so the form can show its title for a linked item.
        events::DirectusEvent event;
        event.id = QStringLiteral("17");
        event.title = QStringLiteral("Ралли «Степь»");
        m_container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            publishing::authorPortalBaseUrlProvider.overrideWithValue(m_portalBase),
            publishing::authorAccessTokenProvider.overrideWithValue(
                publishing::AccessTokenSource([token] { return token; })),
            speech::speechRecognizerProvider.overrideWithValue(recognizer),
            files::filePickerProvider.overrideWithValue(std::shared_ptr<files::FilePicker>(m_picker)),
            network::directusConfigProvider.overrideWithValue(config::DirectusConfig(directus)),
            events::publishedDirectusEventsProvider.overrideWith([event](state::Ref) {
                // The catalogue is replaced by one whose read gives a fixed list at once, so the
                // event choices need no request.
                events::EventCatalogSource source;
                // The event is captured by value in the lambda, not in the coroutine's own frame.
                // The body returns without suspending, so it does not depend on the lambda
                // outliving a pause.
                source.read = [event]() -> QCoro::Task<QList<events::DirectusEvent>> {
                    co_return QList<events::DirectusEvent>{event};
                };
                return std::make_shared<events::EventCatalog>(std::move(source));
            }),
        });
    }
    // Sets the route id, starts and waits until the form is ready, which is also reached after a
    // failed load. Success therefore has to be checked by the caller.
    std::unique_ptr<PublishingComposeNewsState> started(const QString &id = {})
    {
        auto s = std::make_unique<PublishingComposeNewsState>(*m_container);
        s->setRouteId(id);
        s->start();
        // The lambda catches the plain return that QTRY_VERIFY executes on a timeout, which would
        // not compile directly in a function with a return value.
        [&] { QTRY_VERIFY(s->ready()); }();
        return s;
    }
    void fill(PublishingComposeNewsState &s)
    {
        // The blanks around the title let createQueuesTheCheckedTargets check that the request
        // carries it trimmed.
        s.setTitle(QStringLiteral("  Итоги этапа "));
        s.setExcerpt(QStringLiteral("Коротко"));
        // The body goes in through the editor and not through a setter of the state, so it takes
        // the same path as typed text.
        s.editor()->setPlainText(QStringLiteral("Текст новости"));
        // The slug is taken from the list of known categories, which must not be empty. A slug
        // outside that list would not count as a choice.
        s.toggleCategory(news::NewsCategoryTags::all().first().slug);
    }
    // Reads the stored rows directly, so it leaves the recorded requests alone. An unknown id
    // gives an empty object.
    QJsonObject newsRow(qint64 id) const
    {
        for (const QJsonValue &row : m_server->collection(QStringLiteral("news")))
            if (row.toObject().value(QStringLiteral("id")).toInteger() == id)
                return row.toObject();
        return {};
    }
    // Adds a row at the end without checking for an equal id, so each caller uses an id of its
    // own.
    void putNews(const QJsonObject &row)
    {
        QJsonArray rows = m_server->collection(QStringLiteral("news"));
        rows.append(row);
        m_server->setCollection(QStringLiteral("news"), rows);
    }

private Q_SLOTS:
    // Runs before each function and each data row, so faults, rows, social tasks and recorded
    // requests start afresh.
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen(0));
        m_token = standin::issueAccessToken(kAuthor, QStringLiteral("ekaterina.popova@example.com"), 600s);
        // Two surplus slashes are put at the end of the portal's base. Requests must still reach
        // their paths, and the public address of an item must come out with a single slash.
        m_portalBase = m_server->baseUrl() + QStringLiteral("//");
        makeContainer();
    }
    void cleanup()
    {
        // Releases the providers, and with them the recogniser and its engine, before the server
        // they were pointed at.
        m_container.reset();
        m_server.reset();
    }

    void loadForEdit_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("cover");
        // The row mixes forms that need care: a category that is not a known slug, a status of
        // "live", a number for the event, an object for the image, and the flags once as 1 and
        // once as true.
        const QJsonObject full{{"id", 942},
                               {"title", "Старт"},
                               {"excerpt", "Анонс"},
                               {"content", "**Жирно** и *курсив*"},
                               {"category", "unknown"},
                               {"status", "live"},
                               {"events", 17},
                               {"image", QJsonObject{{"id", 5}}},
                               {"is_marathon_news", 1},
                               {"publish_to_dzen", true},
                               {"date", ""}};
        // A status of "live" is shown as published, and the number 17 becomes the text "17" that
        // the form keeps as the linked event.
        QTest::newRow("blanks around the id, number event, object cover") << " 942 " << full << true << ""
                                                                          << "published"
                                                                          << "17"
                                                                          << "Обложка: текущая обложка";
        // The same item with the event and the cover as texts has to give the same form as the
        // number and the object; only the status differs.
        QJsonObject textEvent = full;
        textEvent["events"] = "17";
        textEvent["status"] = "draft";
        textEvent["image"] = "f-9";
        QTest::newRow("text event and cover") << "942" << textEvent << true << ""
                                              << "draft"
                                              << "17"
                                              << "Обложка: текущая обложка";
        // A stored item without a status counts as published, unlike a new form, which starts as a
        // draft.
        QJsonObject bare{{"id", 942}};
        QTest::newRow("nothing but the id") << "942" << bare << true << ""
                                            << "published"
                                            << ""
                                            << "Обложка новости";
        // The failing rows expect "draft", no event and no cover: a load that fails leaves the
        // form as a new one would look.
        QTest::newRow("letters") << "abc" << QJsonObject() << true << "Некорректный id новости."
                                 << "draft"
                                 << ""
                                 << "Обложка новости";
        QTest::newRow("signed out") << "942" << full << false << "Сессия истекла. Выйдите и войдите снова."
                                    << "draft"
                                    << ""
                                    << "Обложка новости";
        // The row stored on the server has id 942 while the form asks for 943, so the server
        // answers 404.
        QTest::newRow("missing item") << "943" << full << true << "Запрос к серверу публикации: HTTP 404 not_found"
                                      << "draft"
                                      << ""
                                      << "Обложка новости";
    }
    void loadForEdit()
    {
        QFETCH(QString, id);
        QFETCH(QJsonObject, row);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(QString, status);
        QFETCH(QString, event);
        QFETCH(QString, cover);
        // The row with letters as its id brings no item, so nothing is stored for it.
        if (!row.isEmpty())
            putNews(row);
        if (!signedIn) {
            // The token was copied into the container, so clearing the field has no effect until
            // the container is rebuilt.
            m_token.clear();
            makeContainer();
        }
        const auto s = started(id);
        QCOMPARE(s->error(), error);
        QCOMPARE(s->loadFailed(), !error.isEmpty());
        QCOMPARE(s->editing(), error.isEmpty());
        QCOMPARE(s->status(), status);
        QCOMPARE(s->linkedEventId(), event);
        QCOMPARE(s->coverButtonText(), cover);
        if (!error.isEmpty()) {
            // A failed load never saves, neither as a new item nor over the old one.
            s->submit();
            // A write would go out after submit has returned, so the requests are checked only
            // after a pause.
            QTest::qWait(100);
            QVERIFY(m_server->requests("POST", QStringLiteral("/api/author/news")).isEmpty());
            QVERIFY(m_server->requests("PUT", QStringLiteral("/api/author/news")).isEmpty());
        } else if (row.contains("title")) {
            // Only the two rows with full fields have a title; the bare row is covered by the
            // status, event and cover checks above.
            QCOMPARE(s->title(), QStringLiteral("Старт"));
            // The editor holds formatted text. Comparing the Markdown it gives back shows that
            // bold and italics survive the way in and out.
            QCOMPARE(s->bodyMarkdown(), QStringLiteral("**Жирно** и *курсив*"));
            QVERIFY(s->marathon());
            QVERIFY(s->publishToDzen());
            QVERIFY(s->selectedCategories().isEmpty()); // only known slugs
            // Goes from the linked id to its place in the choices and from there to the text
            // shown, so it fails if the id "17" is not matched with the catalogue's event.
            QCOMPARE(s->eventChoices().at(s->eventChoiceIndex()).toMap().value("text").toString(),
                     QStringLiteral("Ралли «Степь»"));
        }
    }

    // A body the editor cannot carry is shown as its Markdown source, unformatted, and said so;
    // it is saved as the author has it: untouched exactly as it came, edited with the edit, the
    // marks never escaped (headings, links and tables stay Markdown on the portal).
    void bodyFallsBackToPlainText_data()
    {
        // The edit column decides whether text is added at the end before saving, so each row is
        // either a pure round trip or a round trip with a change.
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("edit");
        const QString table =
            QStringLiteral("## Итоги\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n[Сайт](https://example.com)");
        // Raw HTML around Markdown marks: the asterisks inside the tag must come back as they are,
        // neither turned into formatting nor escaped.
        const QString html = QStringLiteral("# Заезд\n\n<div align=\"center\">**Старт** в 9:00</div>");
        QTest::newRow("table, saved untouched") << table << false;
        QTest::newRow("raw html, saved untouched") << html << false;
        QTest::newRow("table, edited") << table << true;
        QTest::newRow("raw html, edited") << html << true;
        QTest::newRow("rule, edited") << QStringLiteral("**Старт**\n\n---\n\n- первый\n- второй") << true;
        QTest::newRow("nested quote, edited") << QStringLiteral("> Цитата\n>\n> > вложенная *цитата*") << true;
        // Seven list levels, each two blanks deeper than the one before, with a link on the last.
        QTest::newRow("deep list, edited")
            << QStringLiteral("- один\n  - два\n    - три\n      - четыре\n        - пять\n          - шесть\n"
                              "            - [семь](https://example.com)")
            << true;
    }
    void bodyFallsBackToPlainText()
    {
        QFETCH(QString, content);
        QFETCH(bool, edit);
        // Title, excerpt and category are filled so that the submit below passes validation and
        // the content is what gets tested.
        putNews({{"id", 950}, {"title", "t"}, {"excerpt", "e"}, {"content", content}, {"category", "cars"}});
        // started is not used here: the fallback message is sent while the form opens, and the spy
        // has to be attached before start to see it.
        auto s = std::make_unique<PublishingComposeNewsState>(*m_container);
        QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
        s->setRouteId(QStringLiteral("950"));
        s->start();
        QTRY_VERIFY(s->ready());
        // The editor shows the source character for character, marks and line breaks included.
        QCOMPARE(s->editor()->document()->toPlainText(), content);
        QCOMPARE(
            messages.value(0).value(0).toString(),
            QStringLiteral("Текст загружен как обычный текст: часть разметки не распознана визуальным редактором."));
        QCOMPARE(messages.value(0).value(1).toInt(), 4000);
        QVERIFY(s->bodyFallback());
        // Inserted at the editor's length, that is after the last character, so the expected body
        // is the content followed by this text.
        if (edit)
            s->editor()->insertTextAt(s->editor()->length(), QStringLiteral(" и ещё"));
        const QString expected = edit ? content + QStringLiteral(" и ещё") : content;
        QCOMPARE(s->bodyMarkdown(), expected);
        // Only the end is compared, because the preview may place other parts of the item before
        // the body.
        QVERIFY(s->markdownPreview().endsWith(expected));
        s->submit();
        // The first message was the fallback notice, so the second one marks the finished save.
        QTRY_COMPARE(messages.size(), 2);
        const QJsonObject sent = m_server->requests("PUT", QStringLiteral("/api/author/news")).last().json().toObject();
        QCOMPARE(sent.value("content").toString(), expected);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("error");
        // A body of blanks and line breaks counts as empty, so it has to be trimmed before the
        // check.
        QTest::newRow("blank body") << "Т"
                                    << "  \n \n " << true << ""
                                    << "Заполните заголовок, краткое описание и текст.";
        QTest::newRow("blank title") << "   "
                                     << "Текст" << true << ""
                                     << "Заполните заголовок, краткое описание и текст.";
        QTest::newRow("no category") << "Т"
                                     << "Текст" << false << ""
                                     << "Выберите категории новости: хотя бы одну или включите «Все категории».";
        // Title, text and category are all valid here, which leaves the linked event as the only
        // reason for refusal.
        QTest::newRow("event not a number") << "Т"
                                            << "Текст" << true << "x7"
                                            << "Некорректный id мероприятия.";
    }
    void validation()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, category);
        QFETCH(QString, event);
        QFETCH(QString, error);
        const auto s = started();
        s->setTitle(title);
        // The excerpt is filled in all rows; the error about the three required texts can then
        // only come from the title or the body.
        s->setExcerpt(QStringLiteral("Анонс"));
        s->editor()->setPlainText(body);
        // Switching on all categories satisfies the category rule without picking any single one.
        if (category)
            s->setAllCategories(true);
        // The setter takes the text as it is. A wrong id such as "x7" is refused on submit, not
        // here.
        s->setLinkedEventId(event);
        s->submit();
        QTRY_COMPARE(s->error(), error);
        QVERIFY(!s->busy());
        QVERIFY(m_server->requests("POST", QStringLiteral("/api/author/news")).isEmpty());
    }

    // Creating with Telegram and MAX checked queues one task with those targets in that order and
    // the item's public address with a single slash; no target queues nothing and adds no note.
    void createQueuesTheCheckedTargets_data()
    {
        // One column switches both networks, so the row without targets shows that no task is made
        // when neither is checked.
        QTest::addColumn<bool>("targets");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("published, two targets") << true << "published"
                                                << "Новость опубликована. Задача в очереди соцсетей создана.";
        QTest::newRow("draft, no target") << false << "draft"
                                          << "Черновик сохранён.";
    }
    void createQueuesTheCheckedTargets()
    {
        QFETCH(bool, targets);
        QFETCH(QString, status);
        QFETCH(QString, text);
        const auto s = started();
        // Attached before submit, so the message and the finished signal are both caught however
        // soon they come.
        QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
        QSignalSpy finished(s.get(), &PublishingComposeNewsState::finished);
        fill(*s);
        s->setStatus(status);
        s->setLinkedEventId(QStringLiteral("17"));
        s->setSocialTelegram(targets);
        s->setSocialMax(targets);
        // Set in both rows: in the one without targets it must not create a task by itself.
        s->setUrgent(true);
        s->submit();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(messages.value(0).value(0).toString(), text);
        const QJsonObject sent =
            m_server->requests("POST", QStringLiteral("/api/author/news")).last().json().toObject();
        QCOMPARE(sent.value("title").toString(), QStringLiteral("Итоги этапа"));
        // The form keeps the linked event as the text "17", and the request has to carry it as a
        // number; toInt on a text would give 0.
        QCOMPARE(sent.value("event").toInt(), 17);
        QCOMPARE(sent.value("content").toString(), QStringLiteral("Текст новости"));
        // The queue is read without waiting, so the task must already be there when finished is
        // emitted.
        const QJsonArray jobs = standin::AuthorModule::of(m_server.get())->socialJobs();
        QCOMPARE(jobs.size(), targets ? 1 : 0);
        if (targets) {
            const QJsonObject job = jobs.first().toObject();
            // The array comparison is sensitive to order: telegram comes before max.
            QCOMPARE(job.value("targets").toArray(), QJsonArray({"telegram", "max"}));
            const QJsonObject payload = job.value("payload").toObject();
            const QJsonValue id = payload.value("news_id");
            // The base had two slashes at its end, and the expected address has one before "ru".
            // The item's id is taken from the task itself and then looked up among the stored
            // rows.
            QCOMPARE(payload.value("public_url").toString(),
                     m_server->baseUrl() + QStringLiteral("/ru/news/") + QString::number(id.toInteger()));
            QCOMPARE(newsRow(id.toInteger()).value("title").toString(), QStringLiteral("Итоги этапа"));
            QVERIFY(job.value("urgent").toBool());
        }
    }

    // A refused social task leaves the item saved and is told inside the success message.
    void socialFailureIsANote()
    {
        // The prefix matches only the social queue, so creating the item succeeds and the step
        // after it is refused.
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = QStringLiteral("/api/author/social-queue");
        fault.status = 500;
        m_server->setFault(fault);
        const auto s = started();
        QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
        fill(*s);
        s->setSocialVk(true);
        s->submit();
        // A single message carries both facts, the saved draft and the refused task. The form's
        // status was not set, so it is the draft a new form starts with.
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages.value(0).value(0).toString().startsWith(
                     QStringLiteral("Черновик сохранён. Очередь соцсетей: Запрос к серверу публикации: HTTP 500")),
                 qPrintable(messages.value(0).value(0).toString()));
    }

    // Leaving the screen while the item is created still queues the chosen social task.
    void leavingWhileCreatingStillQueues()
    {
        // The delay leaves a gap of 400 ms between the arrival of the request and its answer, in
        // which the state can be destroyed.
        standin::Fault slow;
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/api/author/news");
        slow.delay = 400ms;
        slow.times = 1;
        // A delayed answer is the normal one, late.
        m_server->setFault(slow);
        auto s = started();
        fill(*s);
        s->setSocialVkRally(true);
        s->submit();
        // Waits until the request is on the server; destroying the state earlier would test
        // leaving before anything was sent.
        QTRY_VERIFY(!m_server->requests("POST", QStringLiteral("/api/author/news")).isEmpty());
        // From here on the state is gone while the answer is still pending. The task that follows
        // must not depend on it, only on the container, which stays alive.
        s.reset();
        QTRY_COMPARE(standin::AuthorModule::of(m_server.get())->socialJobs().size(), 1);
        QCOMPARE(standin::AuthorModule::of(m_server.get())->socialJobs().first().toObject().value("targets").toArray(),
                 QJsonArray({"vk_rally"}));
    }

    // An update sends the loaded date back, or the local time when it was empty; a failed update
    // keeps the form as it was with the failure as its error.
    void updateSendsTheDate()
    {
        // The two items differ only in their id and date: one keeps its stored time, the other has
        // none to send back.
        putNews({{"id", 960},
                 {"title", "Было"},
                 {"excerpt", "a"},
                 {"content", "b"},
                 {"category", "cars"},
                 {"date", "2026-03-01T09:00:00"},
                 {"status", "draft"}});
        putNews({{"id", 961},
                 {"title", "Было"},
                 {"excerpt", "a"},
                 {"content", "b"},
                 {"category", "cars"},
                 {"date", ""},
                 {"status", "draft"}});
        for (const QString &id : {QStringLiteral("960"), QStringLiteral("961")}) {
            const auto s = started(id);
            QVERIFY2(s->editing(), qPrintable(s->error()));
            // Satisfies the category rule on submit whatever the load made of the stored slug.
            s->setAllCategories(true);
            QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
            s->submit();
            QTRY_COMPARE(messages.size(), 1);
            QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("Черновик обновлён."));
            const QJsonObject sent =
                m_server->requests("PUT", QStringLiteral("/api/author/news")).last().json().toObject();
            QCOMPARE(sent.value("id").toInt(), id.toInt());
            // isNull is false for a missing key, so this also proves that the field is sent. An
            // explicit null says that the item has no event.
            QVERIFY(sent.value("events").isNull());
            // Item 960 returns its date untouched, without added milliseconds. For 961 only the
            // shape can be checked, for example 2026-03-01T09:00:00.123, and the closing anchor
            // rules out a zone after it.
            if (id == QLatin1String("960"))
                QCOMPARE(sent.value("date").toString(), QStringLiteral("2026-03-01T09:00:00"));
            else
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                             .match(sent.value("date").toString())
                             .hasMatch(),
                         qPrintable(sent.value("date").toString()));
        }
        // The fault is set after the two good saves and names PUT only, so item 960 can still be
        // loaded and just its update is refused.
        standin::Fault refused;
        refused.method = "PUT";
        refused.pathPrefix = QStringLiteral("/api/author/news");
        refused.status = 403;
        m_server->setFault(refused);
        const auto s = started(QStringLiteral("960"));
        s->setTitle(QStringLiteral("Стало"));
        QSignalSpy finished(s.get(), &PublishingComposeNewsState::finished);
        s->submit();
        QTRY_VERIFY(!s->error().isEmpty());
        QVERIFY2(s->error().startsWith(QStringLiteral("Запрос к серверу публикации: HTTP 403")),
                 qPrintable(s->error()));
        // The edited title and not the stored one: after a refusal nothing is loaded again over
        // the author's changes.
        QCOMPARE(s->title(), QStringLiteral("Стало"));
        QVERIFY(!s->busy());
        // finished is not emitted on a failure, so a screen that closes on that signal stays open.
        QCOMPARE(finished.size(), 0);
    }

    // The cover: an empty name goes up as "cover.jpg"; unreadable content and a failed upload are
    // messages and leave the cover as it was.
    void coverUpload()
    {
        const auto s = started();
        QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
        m_picker->choose(files::PickedFile{QString(), png()});
        s->pickHero();
        QTRY_VERIFY(!s->coverFileId().isEmpty());
        QCOMPARE(uploadedName(m_server->requests("POST", QStringLiteral("/api/author/upload")).last()),
                 QStringLiteral("cover.jpg"));
        // Remembered for the comparison at the end, after one unreadable file and one refused
        // upload.
        const QString first = s->coverFileId();

        // A file with a name but no content is the case of a file that could not be read.
        m_picker->choose(files::PickedFile{QStringLiteral("x.png"), std::nullopt});
        s->pickHero();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.last().value(0).toString(),
                 QStringLiteral("Не удалось прочитать файл — выберите снимок ещё раз."));

        // Set only after the first upload has succeeded, so there is a cover that the refusal
        // could wrongly clear.
        standin::Fault refused;
        refused.pathPrefix = QStringLiteral("/api/author/upload");
        refused.status = 413;
        m_server->setFault(refused);
        m_picker->choose(files::PickedFile{QStringLiteral("big.png"), png()});
        s->pickHero();
        QTRY_COMPARE(messages.size(), 2);
        // The failure is reported as a message that begins with the HTTP status; the number of
        // messages, now two, counts the unreadable file as well.
        QVERIFY2(messages.last().value(0).toString().startsWith(QStringLiteral("Загрузка файла: HTTP 413")),
                 qPrintable(messages.last().value(0).toString()));
        QCOMPARE(s->coverFileId(), first);
        QVERIFY(!s->busy());
    }

    void inlineAddress_data()
    {
        QTest::addColumn<QString>("publicUrl");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        // A content server is given too, yet the public address is taken unchanged: it has
        // precedence.
        QTest::newRow("public address") << "https://cdn/x.png"
                                        << "http://d/"
                                        << "https://cdn/x.png";
        QTest::newRow("content server") << ""
                                        << "http://d"
                                        << "http://d/assets/7";
        QTest::newRow("neither") << ""
                                 << "<none>"
                                 << "<none>";
    }
    void inlineAddress()
    {
        QFETCH(QString, publicUrl);
        QFETCH(QString, base);
        QFETCH(QString, address);
        const auto got = PublishingComposeNewsState::inlineImageAddress(
            publicUrl.isEmpty() ? std::nullopt : std::optional<QString>(publicUrl), QStringLiteral("7"),
            base == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(base));
        QCOMPARE(got.value_or(QStringLiteral("<none>")), address);
    }

    // An inline image without a public address is embedded from the content server's base (one
    // trailing slash removed), uploaded as "inline.jpg" when it has no name.
    void inlineImageFromTheContentServer()
    {
        makeContainer(true, m_server->directusUrl() + QStringLiteral("/"));
        // The canned answer has an id and no public address, which forces the state to build the
        // address from the content server's base.
        standin::Fault answer;
        answer.pathPrefix = QStringLiteral("/api/author/upload");
        answer.status = 201;
        answer.body = QByteArrayLiteral("{\"id\":\"7\"}");
        m_server->setFault(answer);
        const auto s = started();
        s->editor()->setPlainText(QStringLiteral("ab"));
        // A caret at 1 lies between "a" and "b", so the image must appear there and not at the end
        // of the text.
        s->editor()->setCaret(1);
        m_picker->choose(files::PickedFile{QString(), png()});
        s->pickInlineImage();
        QTRY_COMPARE(s->bodyMarkdown(), QStringLiteral("a![](%1/assets/7)b").arg(m_server->directusUrl()));
        QCOMPARE(uploadedName(m_server->requests("POST", QStringLiteral("/api/author/upload")).last()),
                 QStringLiteral("inline.jpg"));
        // Without a content server nothing is embedded.
        makeContainer(true, std::nullopt);
        // A second state on a container without a content server. The picker is new as well, so
        // the choice has to be scripted again.
        const auto t = started();
        m_picker->choose(files::PickedFile{QStringLiteral("p.png"), png()});
        t->pickInlineImage();
        // The upload itself still takes place, as the second one recorded; what is left out is the
        // embedding afterwards.
        QTRY_COMPARE(m_server->requests("POST", QStringLiteral("/api/author/upload")).size(), 2);
        // The image would be inserted after the answer to the upload, so the body is checked only
        // after a pause.
        QTest::qWait(100);
        QCOMPARE(t->bodyMarkdown(), QString());
    }

    // Final results go to the target: twice the same word into the empty title; into the body at
    // the caret with a blank after it; partial results change nothing.
    void dictation()
    {
        const auto s = started();
        QVERIFY(s->recognizerAvailable());
        // Chosen before dictation starts; it decides which field receives the results and which
        // field the status line names.
        s->setDictationTarget(PublishingComposeNewsState::DictationTarget::Title);
        s->toggleDictation();
        // Listening begins only after work on the event loop, so it is awaited before any result
        // is reported.
        QTRY_VERIFY(m_engine->isListening());
        QVERIFY(s->listening());
        QCOMPARE(s->dictationLine(), QStringLiteral("Диктовка в поле: заголовок"));
        QCOMPARE(m_engine->listenCalls.last().localeId, QStringLiteral("ru_RU"));
        // The first final result fills the title with one word. The partial one after it is
        // ignored, and the second final one is trimmed and appended after a blank, although it
        // repeats the same word.
        m_engine->reportResult(QStringLiteral("старт"), true);
        m_engine->reportResult(QStringLiteral("старт гонки"), false);
        m_engine->reportResult(QStringLiteral(" старт "), true);
        QCOMPARE(s->title(), QStringLiteral("старт старт"));

        // The target changes while the engine is still listening, and the next result follows it
        // without a restart.
        s->setDictationTarget(PublishingComposeNewsState::DictationTarget::Body);
        s->editor()->setPlainText(QStringLiteral("начало конец"));
        // "начало" and its blank are 7 characters, so the caret stands right before "конец". The
        // word of 8 characters and the blank added after it move the caret to 7 + 8 + 1 = 16.
        s->editor()->setCaret(7);
        m_engine->reportResult(QStringLiteral("середина"), true);
        QCOMPARE(s->editor()->document()->toPlainText(), QStringLiteral("начало середина конец"));
        QCOMPARE(s->editor()->cursorPosition(), 16);

        // The engine can end a session by itself; its status alone has to clear the listening
        // state and the line that names the target.
        m_engine->reportStatus(QStringLiteral("done"));
        QVERIFY(!s->listening());
        QVERIFY(s->dictationLine().isEmpty());
    }

    // A recogniser that is not there is a state: opening the form says nothing (its hint shows);
    // only pressing the button tells that the voice is not available.
    void dictationUnavailable()
    {
        makeContainer(false);
        // Built by hand so that the spy is in place before start; a message sent while the form
        // opens would otherwise go unnoticed.
        auto s = std::make_unique<PublishingComposeNewsState>(*m_container);
        QSignalSpy messages(s.get(), &PublishingComposeNewsState::message);
        s->start();
        QTRY_VERIFY(s->ready());
        // Opening the form tries the engine exactly once, and the refusal is kept as a state
        // without a message.
        QCOMPARE(m_engine->initializeCalls, 1);
        QCOMPARE(messages.size(), 0);
        QVERIFY(!s->recognizerAvailable());
        s->toggleDictation();
        // Compared without waiting: the message has to be sent within toggleDictation itself.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().value(0).toString(),
                 QStringLiteral("Голос сейчас недоступен (нет разрешения микрофона или движок не загрузился)."));
        // The engine must not even be asked to listen when it could not be initialised.
        QVERIFY(m_engine->listenCalls.isEmpty());
        QVERIFY(!s->listening());
    }
};

// Q_OBJECT in a source file needs its generated .moc included after the class, as done below.
VERTA_TEST_CLASS(TstComposeNewsState)
#include "tst_compose_news_state.moc"
