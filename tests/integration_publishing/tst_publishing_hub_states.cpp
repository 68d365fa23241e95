#include <QtTest>

#include "features/publishing/data/author_api_client.h"
#include "screens/publishing/controllers/publishing_hub_states.h"
#include "platform/launcher/url_launcher.h"

#include "stand_in_tokens.h"
#include "standin_server.h"

#include "await_task.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QJsonArray>

using namespace verta;
using namespace std::chrono_literals;
using presentation::AuthorMyContentState;
using presentation::PublishingListStatus;
using presentation::SocialJobCard;
using presentation::SocialJobKind;
using presentation::SocialPublishQueueState;

namespace {
const QString kAuthor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");

} // namespace

// The hub's portal link, the author's own news and events and the social queue against the
// stand-in: what each list shows, its empty and error states, and the job cards of every state.
class TstPublishingHubStates : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    // Declared after the server, so it is also destroyed first if cleanup() has not already
    // emptied it.
    std::unique_ptr<state::ProviderContainer> m_container;
    // The container holds the same object through its override, so a test can flip `succeeds` or
    // read `opened` here and the code under test sees it.
    std::shared_ptr<testing::RecordingUrlOpener> m_opener;
    // Read only when makeContainer() runs. Assigning it changes nothing for a container that
    // already exists.
    QString m_token;

    // Needs a listening server and the wanted m_token first, because both are taken at this
    // moment. Each call also starts a new recording opener with an empty list.
    void makeContainer()
    {
        // The lambda captures this copy and not `this`, so the token a container gives out stays
        // fixed for that container's whole life.
        const QString token = m_token;
        m_opener = std::make_shared<testing::RecordingUrlOpener>();
        m_container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            publishing::authorPortalBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            publishing::authorAccessTokenProvider.overrideWithValue(
                publishing::AccessTokenSource([token] { return token; })),
            launcher::urlOpenerProvider.overrideWithValue(std::shared_ptr<launcher::UrlOpener>(m_opener)),
        });
    }
    // Runs the event loop until the first load or a reload has ended, for at most the five seconds
    // QTRY_VERIFY allows. It accepts any status but Loading, so the tests go on to check which one
    // was reached.
    template<typename S>
    void settle(S &s)
    {
        QTRY_VERIFY(s.status() != PublishingListStatus::Loading);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so request counts
    // and changed collections never carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen(0));
        // Ten minutes of validity is far more than a test takes, so no token lapses halfway.
        m_token = standin::issueAccessToken(kAuthor, QStringLiteral("ekaterina.popova@example.com"), 600s);
        makeContainer();
    }
    // The container goes before the server, so nothing it holds outlives the address it was given.
    void cleanup()
    {
        m_container.reset();
        m_server.reset();
    }

    void portalLink()
    {
        presentation::PublishingHubState hub(*m_container);
        QSignalSpy messages(&hub, &presentation::PublishingHubState::message);
        // The label takes only the host from the base URL, leaving out the scheme and the port.
        QCOMPARE(hub.portalButtonText(), QStringLiteral("Открыть 127.0.0.1"));
        hub.openPortal();
        QCOMPARE(m_opener->opened, QList<QUrl>({QUrl(m_server->baseUrl())}));
        // A successful opening is silent; the message below belongs to a failed one only.
        QCOMPARE(messages.size(), 0);
        m_opener->succeeds = false;
        hub.openPortal();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("Не удалось открыть браузер."));
        QCOMPARE(messages.value(0).value(1).toInt(), 4000);
    }

    // The kind decides the list, its title and its rows' pages.
    void ownContent_data()
    {
        // `kind` is the input; the other columns are what must follow from it, and `endpoint` is
        // where the request has to arrive.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QStringList>("ids"); // the demo author's own items
        QTest::newRow("events") << "events"
                                << "Мои мероприятия"
                                << "/events/"
                                << "/api/author/events" << QStringList({"2", "7", "12"});
        QTest::newRow("news") << "news"
                              << "Мои новости"
                              << "/news/"
                              << "/api/author/news" << QStringList({"9", "8"});
        // The match is by exact spelling: upper-case "EVENTS" is not "events" and falls through to
        // the news list, its title and its endpoint.
        QTest::newRow("another kind") << "EVENTS"
                                      << "Мои новости"
                                      << "/news/"
                                      << "/api/author/news" << QStringList({"9", "8"});
    }
    void ownContent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, endpoint);
        QFETCH(QStringList, ids);
        AuthorMyContentState s(*m_container);
        s.setKind(kind);
        // Checked before the event loop runs again, so it shows that the state is Loading from the
        // start and settle() really has something to wait for.
        QCOMPARE(s.status(), PublishingListStatus::Loading);
        settle(s);
        QCOMPARE(s.status(), PublishingListStatus::List);
        QCOMPARE(s.title(), title);
        // Exactly one request: for the news rows, setting the kind must not ask the same endpoint
        // a second time.
        QCOMPARE(int(m_server->requests("GET", endpoint).size()), 1);
        QStringList shown;
        for (const auto &row : s.rows()->rows())
            shown.append(row.id);
        QCOMPARE(shown, ids);
        // first() needs a non-empty list. The comparison of the ids above guarantees it, since a
        // mismatch would have ended the test.
        const auto &first = s.rows()->rows().first();
        QCOMPARE(first.path, path + first.id);
    }

    // A row without a title shows its id; one without a status "id " and the id.
    void rowTexts()
    {
        // A numeric id becomes the text "42" and serves three places here: title, subtitle and
        // path. The flag `true` selects the events path.
        const presentation::AuthorContentRow bare = presentation::AuthorContentRow::of({{"id", 42}}, true);
        QCOMPARE(bare.title, QStringLiteral("42"));
        QCOMPARE(bare.subtitle, QStringLiteral("id 42"));
        QCOMPARE(bare.path, QStringLiteral("/events/42"));
        // Here the id is already text, and a given title and status are used unchanged instead of
        // the fallbacks built from it.
        const presentation::AuthorContentRow full =
            presentation::AuthorContentRow::of({{"id", "7"}, {"title", "Итоги"}, {"status", "draft"}}, false);
        QCOMPARE(full.title, QStringLiteral("Итоги"));
        QCOMPARE(full.subtitle, QStringLiteral("draft"));
    }

    void ownContentEmptyAndErrors()
    {
        // Nothing listed.
        m_server->setCollection(QStringLiteral("events"), QJsonArray());
        {
            AuthorMyContentState s(*m_container);
            s.setKind(QStringLiteral("events"));
            settle(s);
            QCOMPARE(s.status(), PublishingListStatus::Empty);
            QCOMPARE(s.emptyText(), QStringLiteral("Нет опубликованных мероприятий."));
        }
        // The server refuses, then answers on "Повторить".
        standin::Fault fault;
        // The next state never gets a kind, so it loads the news list, and the fault has to sit on
        // that endpoint.
        fault.pathPrefix = QStringLiteral("/api/author/news");
        fault.status = 500;
        fault.body = QByteArrayLiteral("{\"error\":\"db_down\"}");
        // One failure only: the first load uses it up, and the reload reaches the real answer.
        fault.times = 1;
        m_server->setFault(fault);
        AuthorMyContentState s(*m_container);
        settle(s);
        QCOMPARE(s.status(), PublishingListStatus::Error);
        // The text joins a fixed lead, the HTTP status and the `error` word taken from the JSON
        // body.
        QCOMPARE(s.error(), QStringLiteral("Запрос к серверу публикации: HTTP 500 db_down"));
        s.reload();
        // The return to Loading must be immediate. If the old Error stayed, settle() would return
        // at once and the check for List would see the status from before the reload.
        QCOMPARE(s.status(), PublishingListStatus::Loading);
        settle(s);
        QCOMPARE(s.status(), PublishingListStatus::List);
        // Without a sign-in nothing is asked.
        m_token.clear();
        // Clearing m_token alone would leave the old token in use, as the container keeps its own
        // copy.
        makeContainer();
        // Drops the news requests recorded by the two loads above, so the final check counts only
        // the signed-out state's.
        m_server->clearRequests();
        AuthorMyContentState out(*m_container);
        settle(out);
        QCOMPARE(out.status(), PublishingListStatus::Error);
        QCOMPARE(out.error(), QStringLiteral("Войдите в приложение."));
        QVERIFY(m_server->requests("GET", QStringLiteral("/api/author/news")).isEmpty());
    }

    // The demo queue of the author: one job in every state, and one the client does not know.
    void queueShowsEveryState()
    {
        SocialPublishQueueState s(*m_container);
        settle(s);
        QCOMPARE(s.status(), PublishingListStatus::List);
        const QList<SocialJobCard> &cards = s.jobs()->cards();
        QCOMPARE(int(cards.size()), 5);
        QList<SocialJobKind::Kind> kinds;
        for (const SocialJobCard &c : cards)
            kinds.append(c.kind);
        // Compared as a list, so the order of the jobs matters as well as their kinds.
        QCOMPARE(kinds,
                 QList<SocialJobKind::Kind>({SocialJobKind::Queued, SocialJobKind::Processing, SocialJobKind::Done,
                                             SocialJobKind::Failed, SocialJobKind::Unknown}));
        QCOMPARE(cards.at(0).targetsLine, QStringLiteral("Каналы: [vk, telegram]"));
        QCOMPARE(cards.at(1).statusLine, QStringLiteral("Статус: processing · срочно"));
        QCOMPARE(cards.at(2).errorLine, QString()); // an empty error shows no line
        QCOMPARE(cards.at(3).errorLine, QStringLiteral("Ошибка: MAX: интеграция ещё не подключена"));
        // The unknown state shows the server's word; "true" as text is not urgent.
        QCOMPARE(cards.at(4).statusLine, QStringLiteral("Статус: on_moderation"));
        // Only the lead and the first digits of the year are compared, because the creation time
        // is not fixed in the test.
        QVERIFY(cards.at(0).createdLine.startsWith(QStringLiteral("Создано: 20")));
    }

    void jobCards_data()
    {
        // `kind` travels as an int, so the enum needs no metatype registration to be a test
        // column.
        QTest::addColumn<QJsonObject>("job");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("targets");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("kind");
        // With no fields at all, both labels stay with nothing after them, the error line is empty
        // and the kind is Unknown.
        QTest::newRow("bare") << QJsonObject() << "Статус: "
                              << "Каналы: "
                              << "" << int(SocialJobKind::Unknown);
        // "SENT" counts as Done while the line keeps the server's spelling. Targets given as text
        // are shown without brackets, and a null error adds no line.
        QTest::newRow("urgent true, targets text")
            << QJsonObject{{"status", "SENT"}, {"urgent", true}, {"targets", "vk"}, {"last_error", QJsonValue::Null}}
            << "Статус: SENT · срочно"
            << "Каналы: vk"
            << "" << int(SocialJobKind::Done);
        // The number 1 is urgent just like `true`. An empty array shows as "[]", unlike missing
        // targets, which show nothing.
        QTest::newRow("urgent 1, error") << QJsonObject{{"status", "error"},
                                                        {"urgent", 1},
                                                        {"targets", QJsonArray()},
                                                        {"last_error", "timeout"}}
                                         << "Статус: error"
                                         << "Каналы: []"
                                         << "Ошибка: timeout" << int(SocialJobKind::Failed);
    }
    void jobCards()
    {
        QFETCH(QJsonObject, job);
        QFETCH(QString, status);
        QFETCH(QString, targets);
        QFETCH(QString, error);
        QFETCH(int, kind);
        const SocialJobCard c = SocialJobCard::of(job, 3);
        QCOMPARE(c.statusLine, status);
        QCOMPARE(c.targetsLine, targets);
        QCOMPARE(c.errorLine, error);
        QCOMPARE(int(c.kind), kind);
    }

    void queueEmptyAndSignedOut()
    {
        // A member with no jobs.
        m_token = standin::issueAccessToken(QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"),
                                            QStringLiteral("alexey.smirnov@example.com"), 600s);
        makeContainer();
        {
            SocialPublishQueueState s(*m_container);
            settle(s);
            QCOMPARE(s.status(), PublishingListStatus::Empty);
        }
        // A job queued by the member appears on the next load, first.
        const publishing::AuthorApiClient client(m_server->baseUrl());
        // await() finishes the request before the next state is built, so that state's first load
        // already finds the job.
        testing::await(
            client.enqueueSocialPublish(m_token, QJsonObject{{"news_id", 8}}, {QStringLiteral("telegram")}, false));
        {
            // A second state is needed because the first one loaded before the job existed.
            SocialPublishQueueState s(*m_container);
            settle(s);
            QCOMPARE(s.jobs()->rowCount(), 1);
            QCOMPARE(s.jobs()->cards().first().statusLine, QStringLiteral("Статус: queued"));
        }
        m_token.clear();
        makeContainer();
        SocialPublishQueueState out(*m_container);
        settle(out);
        QCOMPARE(out.error(), QStringLiteral("Войдите в приложение."));
    }
};

// The .moc include after this line is required, since the Q_OBJECT class is defined in a source
// file and not in a header.
VERTA_TEST_CLASS(TstPublishingHubStates)
#include "tst_publishing_hub_states.moc"
