/*
 * Checks which instant a news row is dated to and how lists are ordered by it. One table pairs
 * rows with the text picked as their date and the milliseconds derived from it, a second passes
 * bare texts, and a third sorts whole lists and compares the ids. Expected values for dates
 * without a zone assume UTC+5, so the zone object made in initTestCase has to live until the last
 * test function has run.
 */
#include "domain_fixtures.h"
#include "features/news/domain/news_chronology.h"
#include "test_registry.h"

#include <QtTest>

using namespace verta::news;
using verta::testing::jsonObject;
using verta::testing::jsonRows;

namespace {

// Builds expected instants in UTC, so they don't shift with the local zone under test.
qint64 utcMs(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

// Going through QVariant turns numeric and text ids alike into text: 2 gives "2" and "x" stays
// "x".
QStringList ids(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &row : rows)
        out << row.value("id").toVariant().toString();
    return out;
}

} // namespace

class NewsChronologyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<verta::testing::ScopedLocalZone> m_zone;

private Q_SLOTS:
    // Qt Test calls this before the first data table and cleanupTestCase after the last test
    // function, so the zone is in place for the whole class and released at its end.
    void initTestCase() { m_zone = std::make_unique<verta::testing::ScopedLocalZone>(); }
    void cleanupTestCase() { m_zone.reset(); }

    void datesOfRows_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<qint64>("ms");

        const qint64 hour = 3600 * 1000;
        QTest::newRow("published_at first")
            << QByteArray(R"({"published_at": "2024-05-01T10:00:00Z", "date_created": "2020-01-01T00:00:00Z"})")
            << "2024-05-01T10:00:00Z" << utcMs(2024, 5, 1, 10);
        QTest::newRow("blank published_at falls to date_created")
            << QByteArray(R"({"published_at": "  ", "date_created": "2024-03-02T08:00:00Z"})") << "2024-03-02T08:00:00Z"
            << utcMs(2024, 3, 2, 8);
        // created_on is looked at before date, so the earlier 2024 value wins although date holds
        // a later one.
        QTest::newRow("null keys pass, later keys in order") << QByteArray(
            R"({"published_at": null, "date_created": null, "created_on": "2024-01-01T00:00:00Z", "date": "2025-01-01"})")
                                                             << "2024-01-01T00:00:00Z" << utcMs(2024, 1, 1);
        // The raw text is trimmed, and its own offset counts: midnight at +05:00 is 19:00 UTC on
        // the day before.
        QTest::newRow("created_at") << QByteArray(R"({"created_at": " 2024-02-01T00:00:00+05:00 "})")
                                    << "2024-02-01T00:00:00+05:00" << utcMs(2024, 1, 31, 19);
        // 10:00 on a UTC+5 clock is 05:00 UTC, hence the five hours taken off the same reading in
        // UTC.
        QTest::newRow("date without zone is local time (UTC+5)")
            << QByteArray(R"({"date": "2024-05-01T10:00:00"})") << "2024-05-01T10:00:00"
            << utcMs(2024, 5, 1, 10) - 5 * hour;
        QTest::newRow("date only is local midnight")
            << QByteArray(R"({"date": "2024-05-01"})") << "2024-05-01" << utcMs(2024, 5, 1) - 5 * hour;
        // The fraction is cut off the milliseconds but stays in the raw text.
        QTest::newRow("number is taken as milliseconds")
            << QByteArray(R"({"published_at": 1714550400000.9})") << "1714550400000.9" << qint64(1714550400000);
        QTest::newRow("integer text") << QByteArray(R"({"published_at": " 1714550400000 "})") << "1714550400000"
                                      << qint64(1714550400000);
        // Raw text and milliseconds can come from different keys: the raw text is the first value
        // that isn't null or blank, here "вчера", while the milliseconds come from the first one
        // that can be read as a date.
        QTest::newRow("unparsable text passes to the next key")
            << QByteArray(R"({"published_at": "вчера", "date_created": "2024-03-02T08:00:00Z"})") << "вчера"
            << utcMs(2024, 3, 2, 8);
        QTest::newRow("boolean passes to the next key")
            << QByteArray(R"({"published_at": true, "date": "2024-03-02T08:00:00Z"})") << "true"
            << utcMs(2024, 3, 2, 8);
        // Without a usable date an integer id, as number or text, serves as the milliseconds,
        // which places such a row just after 1970 and so behind rows with present-day dates. Other
        // ids count as 0.
        QTest::newRow("no date: integer id") << QByteArray(R"({"id": 42})") << "" << qint64(42);
        QTest::newRow("no date: integer text id") << QByteArray(R"({"id": "42"})") << "" << qint64(42);
        QTest::newRow("no date: text id") << QByteArray(R"({"id": "news-a"})") << "" << qint64(0);
        QTest::newRow("no date: fractional id") << QByteArray(R"({"id": 4.5})") << "" << qint64(0);
        QTest::newRow("unusable dates fall to the id")
            << QByteArray(R"({"id": 7, "published_at": "", "date": "когда-то"})") << "когда-то" << qint64(7);
        QTest::newRow("empty row") << QByteArray("{}") << "" << qint64(0);
        // This instant is half a millisecond before the epoch, -0.5, and must become -1; cutting
        // the fraction off would give 0.
        QTest::newRow("before the epoch rounds down")
            << QByteArray(R"({"date": "1969-12-31T23:59:59.9995Z"})") << "1969-12-31T23:59:59.9995Z" << qint64(-1);
    }
    void datesOfRows()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, raw);
        QFETCH(qint64, ms);
        const QJsonObject json = jsonObject(row);
        QCOMPARE(newsChronologyRawFromJson(json), raw);
        QCOMPARE(newsChronologyMsFromJson(json), ms);
    }

    void datesOfTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("UTC date-time") << " 2024-05-01T10:00:00Z " << utcMs(2024, 5, 1, 10);
        QTest::newRow("local date-time") << "2024-05-01 10:00:00" << utcMs(2024, 5, 1, 5);
        QTest::newRow("integer") << "-1500" << qint64(-1500);
        // A bare text has no later key and no id to fall back to, so blank and unreadable ones
        // both end at 0.
        QTest::newRow("blank") << "  " << qint64(0);
        QTest::newRow("words") << "скоро" << qint64(0);
    }
    void datesOfTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(newsChronologyMsFromRawDateString(text), ms);
    }

    void ordersNewestFirst_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("by published date") << QByteArray(R"([{"id": 1, "published_at": "2024-01-01T00:00:00Z"},
                              {"id": 2, "published_at": "2024-03-01T00:00:00Z"},
                              {"id": 3, "published_at": "2024-02-01T00:00:00Z"}])")
                                           << QStringList{"2", "3", "1"};
        // Row 11 is dated 1 March through date_created, its published_at being blank; 12 is dated
        // 1 February; 10 counts as 10 ms and "x" as 0.
        QTest::newRow("mixed keys and ids") << QByteArray(R"([{"id": 10},
                              {"id": 11, "published_at": " ", "date_created": "2024-03-01T00:00:00Z"},
                              {"id": "x"},
                              {"id": 12, "date": "2024-02-01"}])")
                                            << QStringList{"11", "12", "10", "x"};
        // The local 10:00 is 05:00 UTC, an hour before the other row, so "utc" is the newer one
        // despite its smaller clock reading.
        QTest::newRow("local and UTC times compared as instants")
            << QByteArray(R"([{"id": "local", "published_at": "2024-05-01T10:00:00"},
                              {"id": "utc", "published_at": "2024-05-01T06:00:00Z"}])")
            << QStringList{"utc", "local"};
        // The sort has to be stable: "a" and "b" share an instant, and swapping them would make
        // lists jump about.
        QTest::newRow("equal times keep their order")
            << QByteArray(R"([{"id": "a", "date": "2024-01-01"}, {"id": "b", "date": "2024-01-01"}])")
            << QStringList{"a", "b"};
        QTest::newRow("empty") << QByteArray("[]") << QStringList{};
    }
    void ordersNewestFirst()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, order);
        const QList<QJsonObject> input = jsonRows(rows);
        const QList<QJsonObject> copy = input;
        QCOMPARE(ids(sortNewsRowsNewestFirst(input)), order);
        // The sort returns a new list and must leave the caller's rows in the order they came.
        QCOMPARE(input, copy);
    }
};

VERTA_TEST_CLASS(NewsChronologyTest)
#include "tst_news_chronology.moc"
