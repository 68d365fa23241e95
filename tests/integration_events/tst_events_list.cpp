#include <QtTest>

#include "await_task.h"
#include "directus_module.h"
#include "core/network/directus_client.h"
#include "events_backend.h"
#include "features/events/data/events_repository.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace verta;
using namespace verta::events;
using namespace std::chrono_literals;
using testing::await;

namespace {

// The demo catalogue (what the public reads: not the archived 5, not the draft 7) in calendar
// order: by from-date, then the two events without one.
const QStringList kDemoDatedOrder{"3", "10", "12", "4", "2", "9", "1", "8"};
const QSet<QString> kDemoUndated{"6", "11"};

// Rows cached on an earlier run: one the server no longer lists (a complete read drops it), and
// an old copy of event 2.
QJsonArray cachedRows()
{
    return QJsonArray{
        QJsonObject{{"id", "c1"}, {"status", "published"}, {"title", "Из кэша"}, {"date_from", "2026-03-01"}},
        QJsonObject{{"id", 2}, {"status", "published"}, {"title", "Старое название"}, {"date_from", "2025-01-10"}}};
}

bool isDemoCatalogue(const QStringList &ids)
{
    return ids.mid(0, kDemoDatedOrder.size()) == kDemoDatedOrder
           && QSet<QString>(ids.begin() + qMin(ids.size(), kDemoDatedOrder.size()), ids.end()) == kDemoUndated;
}

} // namespace

class TstEventsList : public QObject {
    Q_OBJECT

    EventsBackEnd *m_backEnd = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_backEnd = new EventsBackEnd(this);
        QVERIFY(m_backEnd->start());
    }
    void init() { m_backEnd->reset(); }

    // Every road of the catalogue read: which requests are made, in which order, and what the
    // read ends with.
    void listPublished_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("outcome"); // fresh, cache, empty, bad, or the error text

        const QStringList one{"HEAD", "list:full"};
        const QStringList two{"HEAD", "list:full", "list:plain"};
        const QString listFailed = network::DirectusClient::listFailedMessage();

        QTest::newRow("online, no cache") << false << true << QStringList{} << one << "fresh";
        QTest::newRow("online, cache") << true << true << QStringList{} << one << "fresh";
        QTest::newRow("first 500, no cache") << false << true << QStringList{"500"} << two << "fresh";
        QTest::newRow("first 500, cache: quick second") << true << true << QStringList{"500"} << two << "fresh";
        QTest::newRow("first hangs") << false << true << QStringList{"hang"} << two << "fresh";
        QTest::newRow("first malformed") << true << true << QStringList{"malformed"} << two << "fresh";
        QTest::newRow("both fail, no cache") << false << true << QStringList{"500", "500"} << two << listFailed;
        QTest::newRow("both fail, cache") << true << true << QStringList{"500", "500"} << two << "cache";
        QTest::newRow("500 then hang, cache") << true << true << QStringList{"500", "hang"} << two << "cache";
        QTest::newRow("500 then hang, no cache") << false << true << QStringList{"500", "hang"} << two << listFailed;
        QTest::newRow("slow second, no cache: ordinary time-outs")
            << false << true << QStringList{"500", "slow"} << two << "fresh";
        QTest::newRow("slow second, cache: quick time-outs")
            << true << true << QStringList{"500", "slow"} << two << "cache";
        QTest::newRow("data not a list") << false << true << QStringList{"notList"} << one << "empty";
        QTest::newRow("bad rows, no cache") << false << true << QStringList{"badRows"} << one << "bad";
        QTest::newRow("bad rows, cache") << true << true << QStringList{"badRows"} << one << "bad";
        QTest::newRow("offline, cache") << true << false << QStringList{} << QStringList{} << "cache";
        QTest::newRow("offline, no cache")
            << false << false << QStringList{} << QStringList{} << EventsRepository::offlineWithoutCacheMessage();
    }
    void listPublished()
    {
        QFETCH(bool, cached);
        QFETCH(bool, online);
        QFETCH(QStringList, passes);
        QFETCH(QStringList, requests);
        QFETCH(QString, outcome);

        if (cached)
            m_backEnd->seedCache(cachedRows());
        m_backEnd->setOnline(online);
        m_backEnd->planListPasses(passes);
        const QStringList cachedBefore = m_backEnd->cachedIds();

        testing::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        std::optional<QList<DirectusEvent>> events;
        std::optional<AppException> error;
        try {
            events = await(m_backEnd->repository().listPublished(), 10s);
        } catch (const AppException &e) {
            error = e;
        }
        // Two ordinary time-outs at most, and some room for a loaded machine.
        QVERIFY2(clock.elapsed() < 2 * EventsBackEnd::kOrdinary.count() + 1500,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_backEnd->requestLog(), requests);
        QCOMPARE(log.contains(QStringLiteral("[directus] events preferred failed: ")), requests.size() == 3);

        if (outcome == QLatin1String("fresh") || outcome == QLatin1String("cache") || outcome == QLatin1String("empty")
            || outcome == QLatin1String("bad")) {
            QVERIFY2(events, error ? qPrintable(error->message()) : "no result");
        } else {
            QVERIFY(!events);
            QVERIFY(error);
            QCOMPARE(error->message(), outcome);
            QCOMPARE(m_backEnd->cachedIds(), cachedBefore); // a failed read writes nothing
            return;
        }

        const QStringList ids = eventIds(*events);
        if (outcome == QLatin1String("fresh")) {
            QVERIFY2(isDemoCatalogue(ids), qPrintable(ids.join(',')));
            // The fresh rows went into the cache, the old copy of 2 replaced in place; c1, which
            // the complete answer no longer holds, left.
            const QStringList cachedAfter = m_backEnd->cachedIds();
            QCOMPARE(QSet<QString>(cachedAfter.begin(), cachedAfter.end()), QSet<QString>(ids.begin(), ids.end()));
            if (cached)
                QCOMPARE(cachedAfter.first(), QStringLiteral("2"));
            QVERIFY(m_backEnd->cache().eventsCachedAt().has_value());
            const auto second =
                std::find_if(events->begin(), events->end(), [](const DirectusEvent &e) { return e.id == "2"; });
            QCOMPARE(second->title, QStringLiteral("Ночной спринт на квадроциклах"));
        } else if (outcome == QLatin1String("cache")) {
            QCOMPARE(ids, (QStringList{"2", "c1"})); // calendar order of the cached rows
            QCOMPARE(m_backEnd->cachedIds(), cachedBefore);
        } else if (outcome == QLatin1String("empty")) {
            QVERIFY(ids.isEmpty());
        } else if (outcome == QLatin1String("bad")) {
            // Rows without id never reach the list nor the cache; the others are kept as sent.
            QCOMPARE(ids, (QStringList{"502", "501"}));
            QCOMPARE(m_backEnd->cachedIds(), (QStringList{"501", "502"}));
            const DirectusEvent &wrong = events->at(1);
            QCOMPARE(wrong.title, QStringLiteral("42"));
            QCOMPARE(wrong.dateTo, QStringLiteral("20260101"));
            QVERIFY(!wrong.isFeatured);
            QCOMPARE(wrong.registrationOpen, std::optional<bool>(false));
            QVERIFY(wrong.galleryIds.isEmpty());
            QCOMPARE(events->at(0).title, QStringLiteral("5")); // the Russian translation's title
            QVERIFY(!events->at(0).logoId);
            // The cache still reads, and the next read goes on from it.
            m_backEnd->server().clearRequests();
            const QList<DirectusEvent> again = await(m_backEnd->repository().listPublished(), 10s);
            QVERIFY(isDemoCatalogue(eventIds(again)));
            const QStringList againIds = eventIds(again);
            const QStringList cachedAgain = m_backEnd->cachedIds();
            QCOMPARE(QSet<QString>(cachedAgain.begin(), cachedAgain.end()),
                     QSet<QString>(againIds.begin(), againIds.end()));
        }
    }

    // The read with the translation takes the Russian title; the plain read keeps the row's own.
    void translationOfTheList_data()
    {
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<QString>("title");
        QTest::newRow("with translation") << QStringList{} << "Горный трофи «Тау-Жол» — этап партнёров";
        QTest::newRow("plain") << QStringList{"500"} << "Горный трофи клуба «Тау-Жол»";
    }
    void translationOfTheList()
    {
        QFETCH(QStringList, passes);
        QFETCH(QString, title);
        m_backEnd->planListPasses(passes);
        const QList<DirectusEvent> events = await(m_backEnd->repository().listPublished(), 10s);
        const auto it = std::find_if(events.begin(), events.end(), [](const DirectusEvent &e) { return e.id == "9"; });
        QVERIFY(it != events.end());
        QCOMPARE(it->title, title);
        QCOMPARE(it->organizerKind, std::optional<QString>("third_party"));
        QCOMPARE(it->logoId, std::optional<QString>("c3f1a6d2-7b4e-4e0a-9d35-2f6b8e1c4a77"));
        QCOMPARE(it->primaryContactEmail(), std::optional<QString>()); // the plain list asks for no admin_emails

        // The cache keeps the row as the server sent it, translations included.
        const auto rows = m_backEnd->cache().loadEventsJson();
        QVERIFY(rows);
        const auto row =
            std::find_if(rows->begin(), rows->end(), [](const QJsonObject &r) { return r.value("id").toInt() == 9; });
        QCOMPARE(row->contains(QStringLiteral("translations")), passes.isEmpty());
    }

    // The gallery's files whichever way the server stores the field: a Files field (junction
    // rows, whose own ids are no files) or a JSON list of ids, of objects, with a null among them.
    void galleryShapes_data()
    {
        QTest::addColumn<bool>("filesField");
        QTest::newRow("Files field") << true;
        QTest::newRow("JSON list") << false;
    }
    void galleryShapes()
    {
        QFETCH(bool, filesField);
        m_backEnd->server().directus()->setFilesField(QStringLiteral("events"), QStringLiteral("gallery"), filesField);
        const QList<DirectusEvent> events = await(m_backEnd->repository().listPublished(), 10s);
        QHash<QString, QStringList> galleries;
        for (const DirectusEvent &e : events)
            galleries.insert(e.id, e.galleryIds);
        QCOMPARE(galleries.value("1"),
                 (QStringList{"6513270e-269e-4d37-b2a7-4de452e6b438", "d23f0824-128b-4f33-8c5c-7fd0a6a3a450",
                              "8d116ece-1738-47d9-bd9c-172411e20b8f"}));
        QCOMPARE(galleries.value("3"),
                 (QStringList{"36f675cc-81e7-4ef5-a8e2-5d940ed90475", "90c192cf-d3ac-44af-8f21-ddb66cad4a26"}));
        QCOMPARE(galleries.value("9"), QStringList{"0cb1e29c-658c-4a14-95e6-0af593bd04cf"});
        QCOMPARE(galleries.value("12"), QStringList{"9531985d-5d9d-49f8-9818-e811892f902b"});
        QVERIFY(galleries.value("10").isEmpty());
    }

    // The event's logo and pictures are served under the content server's assets.
    void imagesAreServed()
    {
        const QList<DirectusEvent> events = await(m_backEnd->repository().listPublished(), 10s);
        const QString base = m_backEnd->server().directusUrl() + QLatin1Char('/');
        QNetworkAccessManager manager;
        int checked = 0;
        for (const DirectusEvent &e : events) {
            QStringList urls = e.galleryIds;
            for (QString &id : urls)
                id = DirectusEvent::galleryAssetUrl(base, id);
            if (const auto logo = e.logoUrl(base))
                urls.append(*logo);
            for (const QString &url : urls) {
                QVERIFY2(url.startsWith(m_backEnd->server().directusUrl() + QStringLiteral("/assets/")),
                         qPrintable(url));
                QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
                QTRY_VERIFY(reply->isFinished());
                QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
                QVERIFY2(!QImage::fromData(reply->readAll()).isNull(), qPrintable(url));
                reply->deleteLater();
                ++checked;
            }
        }
        QVERIFY(checked >= 10);
    }
};

VERTA_TEST_CLASS(TstEventsList)
#include "tst_events_list.moc"
