/*
 * Checks how date texts are parsed and how they are shown to users, with the process held in a
 * fixed UTC+5 zone so that local and UTC readings give different instants. Parsing is strict and
 * yields nothing for a text it cannot read in full, while formatting is lenient and falls back on
 * the text itself, so some inputs rejected by the parsing table still have a display form. The
 * zone is set before the first test and put back after the last, and the expected local times are
 * built while it is in force.
 */
#include "core/utils/directus_date.h"
#include "core/utils/event_date_texts.h"
#include "domain_fixtures.h"
#include "test_registry.h"

#include <QtTest>

using namespace verta::utils;

namespace {

// Builds the expected value for texts without a zone. The result depends on the zone in force at
// the call, so it must run after initTestCase: midnight on 1 May is then 19:00 UTC on 30 April.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Builds the expected value for texts that carry a Z or an offset, after the offset has been
// applied by hand in the row.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

class DirectusDatesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<verta::testing::ScopedLocalZone> m_zone;

private Q_SLOTS:
    // Runs before any data function, so the tables already see the changed zone. The holder is a
    // member because the zone must outlast this method.
    void initTestCase()
    {
        m_zone = std::make_unique<verta::testing::ScopedLocalZone>();
        // Local readings must differ from UTC ones for the tables below to mean anything.
        QCOMPARE(local(2024, 5, 1).offsetFromUtc(), 5 * 3600);
    }
    // Destroying the holder here restores the earlier zone at a known point, before other test
    // classes in the same process can run.
    void cleanupTestCase() { m_zone.reset(); }

    void parsesDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: does not parse

        // A date alone is read in local time, not as UTC midnight, which would be five hours later
        // here.
        QTest::newRow("date only is local midnight") << "2024-05-01" << local(2024, 5, 1);
        QTest::newRow("padded date") << "  2024-05-01 " << local(2024, 5, 1);
        QTest::newRow("local date-time with T") << "2024-05-01T10:30:00" << local(2024, 5, 1, 10, 30);
        QTest::newRow("local date-time with a blank") << "2024-12-09 18:00:00" << local(2024, 12, 9, 18);
        QTest::newRow("without seconds") << "2024-05-01T10:30" << local(2024, 5, 1, 10, 30);
        QTest::newRow("UTC") << "2024-05-01T10:30:00Z" << utc(2024, 5, 1, 10, 30);
        QTest::newRow("UTC lower-case z after a blank") << "2024-05-01 10:30:00 z" << utc(2024, 5, 1, 10, 30);
        QTest::newRow("fraction in milliseconds") << "2024-05-01T23:59:59.999Z" << utc(2024, 5, 1, 23, 59, 59, 999);
        // The fraction is a decimal part of a second, not a count of milliseconds: .5 means 500 ms
        // and ,25 means 250 ms.
        QTest::newRow("short fraction") << "2024-05-01T10:30:00.5" << local(2024, 5, 1, 10, 30, 0, 500);
        QTest::newRow("fraction with a comma") << "2024-05-01T10:30:00,25Z" << utc(2024, 5, 1, 10, 30, 0, 250);
        // Extra digits are cut, not rounded: .123987 gives 123 ms, where rounding would give 124.
        QTest::newRow("microseconds cut to milliseconds")
            << "2024-05-01T10:30:00.123987Z" << utc(2024, 5, 1, 10, 30, 0, 123);
        QTest::newRow("positive offset") << "2024-05-01T03:00:00+03:00" << utc(2024, 5, 1, 0, 0);
        // A negative offset is added to reach UTC: 10:00 at -03:30 is 13:30. The colon is
        // optional.
        QTest::newRow("negative offset without colon") << "2024-05-01T10:00:00-0330" << utc(2024, 5, 1, 13, 30);
        QTest::newRow("offset in hours only") << "2024-05-01T10:00:00+05" << utc(2024, 5, 1, 5, 0);
        // Subtracting six hours from 01:00 moves the date back as well, to 19:00 on 30 April.
        QTest::newRow("offset across midnight") << "2024-05-01T01:00:00+06:00" << utc(2024, 4, 30, 19, 0);
        QTest::newRow("leap day") << "2024-02-29" << local(2024, 2, 29);
        // This instant is -500 ms from the epoch, so it guards against a fraction applied in the
        // wrong direction for negative times.
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59.5Z" << utc(1969, 12, 31, 23, 59, 59, 500);

        // From here on the rows must not parse. An invalid QDateTime marks that, and the test
        // turns it into an expected empty optional.
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("day first") << "01.05.2024" << QDateTime();
        QTest::newRow("month 13") << "2024-13-01" << QDateTime();
        QTest::newRow("30 February") << "2023-02-30" << QDateTime();
        QTest::newRow("hour 25") << "2024-05-01T25:00:00" << QDateTime();
        QTest::newRow("offset 24 hours") << "2024-05-01T10:00:00+24:00" << QDateTime();
        QTest::newRow("zone without time") << "2024-05-01Z" << QDateTime();
        QTest::newRow("T without time") << "2024-05-01T" << QDateTime();
        QTest::newRow("words after the date") << "2024-05-01 вечером" << QDateTime();
        // A bare number of milliseconds is not accepted as a date, even though it could stand for
        // an instant.
        QTest::newRow("integer text") << "1714550400000" << QDateTime();
        QTest::newRow("one-digit month") << "2024-5-01" << QDateTime();
        QTest::newRow("colon without seconds") << "2024-05-01T10:30:Z" << QDateTime();
        QTest::newRow("point without fraction") << "2024-05-01T10:30:00.Z" << QDateTime();
        QTest::newRow("offset with a dangling colon") << "2024-05-01T10:30:00+05:" << QDateTime();
        // The whole text must be consumed: a valid date-time followed by anything more is refused
        // instead of being cut short.
        QTest::newRow("text after the zone") << "2024-05-01T10:30:00Z+01" << QDateTime();
    }
    void parsesDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseDirectusDateTime(text);
        const std::optional<qint64> ms = parseDirectusDateTimeMs(text);
        // Both parsers must agree on whether the text is readable, so the millisecond variant
        // cannot accept something the other refuses.
        QCOMPARE(parsed.has_value(), expected.isValid());
        QCOMPARE(ms.has_value(), expected.isValid());
        // For rejected texts both optionals are empty and must not be dereferenced below.
        if (!parsed)
            return;
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(*ms, expected.toMSecsSinceEpoch());
        // Values without a zone stay local times; values with one are instants given in UTC.
        QCOMPARE(parsed->timeSpec(), expected.timeSpec());
    }

    void formatsDateTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("russian");

        QTest::newRow("date") << "2024-05-01"
                              << "2024-05-01"
                              << "1 мая 2024";
        QTest::newRow("local midnight") << "2024-05-01T00:00:00"
                                        << "2024-05-01"
                                        << "1 мая 2024";
        // 03:00 at +03:00 is midnight in UTC, so the time is dropped although neither the written
        // time nor the local one, 05:00, is midnight.
        QTest::newRow("midnight at +03:00") << "2024-05-01T03:00:00+03:00"
                                            << "2024-05-01"
                                            << "1 мая 2024";
        QTest::newRow("end of day") << "2024-05-01T23:59:59.999Z"
                                    << "2024-05-01"
                                    << "1 мая 2024";
        QTest::newRow("UTC midnight without fraction") << "2024-05-01T00:00:00Z"
                                                       << "2024-05-01"
                                                       << "1 мая 2024";
        // Here the written time is midnight while UTC is 05:00; that too is enough to show the
        // date alone.
        QTest::newRow("midnight with negative offset") << "2024-05-01T00:00:00-05:00"
                                                       << "2024-05-01"
                                                       << "1 мая 2024";
        // The parser refuses this text, yet the display still shows the date in front of the T.
        QTest::newRow("empty time after T") << "2024-05-01T"
                                            << "2024-05-01"
                                            << "1 мая 2024";
        QTest::newRow("time of day") << "2024-05-01T10:30:00"
                                     << "2024-05-01 10:30:00"
                                     << "1 мая 2024, 10:30:00";
        // A fraction followed by Z is dropped together with the Z; a Z without a fraction stays,
        // as namesEveryMonth expects "12:00:00Z".
        QTest::newRow("time of day with fraction and Z") << "2024-05-01T10:30:00.000Z"
                                                         << "2024-05-01 10:30:00"
                                                         << "1 мая 2024, 10:30:00";
        // The time is not converted to local or UTC, so the offset has to stay visible for the
        // reader to place it.
        QTest::newRow("time with offset kept as written") << "2024-05-01T10:30:00+05:00"
                                                          << "2024-05-01 10:30:00+05:00"
                                                          << "1 мая 2024, 10:30:00+05:00";
        // A blank does not introduce a time here, unlike in parsing: the text is cut at it and
        // 18:00:00 is lost from the display.
        QTest::newRow("blank separator shows the date only") << "2024-12-09 18:00:00"
                                                             << "2024-12-09"
                                                             << "9 декабря 2024";
        QTest::newRow("January, no leading zero") << " 2025-01-05 "
                                                  << "2025-01-05"
                                                  << "5 января 2025";
        QTest::newRow("day first does not parse") << "01.05.2024"
                                                  << "01.05.2024"
                                                  << "01.05.2024";
        // The leading T must not be taken for the date-time separator, which would leave an empty
        // date; the text is just cut at the first blank.
        QTest::newRow("T first") << "Tomorrow evening"
                                 << "Tomorrow"
                                 << "Tomorrow";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
    }
    void formatsDateTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        QFETCH(QString, russian);
        QCOMPARE(formatDirectusEventDateLabel(value), label);
        QCOMPARE(formatDirectusEventDateUserRu(value), russian);
    }

    void namesEveryMonth()
    {
        const QStringList months{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
        for (int m = 1; m <= 12; ++m) {
            // The month is padded to two digits, since one digit does not parse. Day 28 exists in
            // every month, and noon keeps the time from being hidden as midnight would be.
            const QString value = QStringLiteral("2023-%1-28T12:00:00Z").arg(m, 2, 10, QLatin1Char('0'));
            QCOMPARE(formatDirectusEventDateUserRu(value), QStringLiteral("28 %1 2023, 12:00:00Z").arg(months[m - 1]));
        }
    }

    void formatsRanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("both blank") << " "
                                    << ""
                                    << "Даты уточняются";
        // A null string must give the same placeholder as a blank one.
        QTest::newRow("both missing") << QString() << QString() << "Даты уточняются";
        QTest::newRow("two days") << "2024-05-01"
                                  << "2024-05-03"
                                  << "1 мая 2024 — 3 мая 2024";
        // The two ends are written differently but format to the same text, so a single date is
        // shown instead of a range.
        QTest::newRow("same day written twice") << "2024-05-01"
                                                << "2024-05-01T00:00:00"
                                                << "1 мая 2024";
        QTest::newRow("no end") << "2024-05-01"
                                << "  "
                                << "1 мая 2024";
        // With just an end known, the text becomes "until" that date; with just a start, as above,
        // it is the plain date.
        QTest::newRow("no start") << ""
                                  << "2024-05-03"
                                  << "до 3 мая 2024";
        // Both ends fall on one day but their times differ, so the range is kept and the date is
        // repeated.
        QTest::newRow("times") << "2024-05-01T10:00:00"
                               << "2024-05-01T18:00:00"
                               << "1 мая 2024, 10:00:00 — 1 мая 2024, 18:00:00";
        // Unreadable ends are joined as they stand, so a free-text schedule still reaches the
        // user.
        QTest::newRow("unparsed ends shown as written") << "скоро"
                                                        << "потом"
                                                        << "скоро — потом";
    }
    void formatsRanges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, text);
        QCOMPARE(formatDirectusEventDateRange(from, to), text);
    }
};

VERTA_TEST_CLASS(DirectusDatesTest)
#include "tst_directus_dates.moc"
