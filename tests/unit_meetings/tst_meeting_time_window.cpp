/*
 * Checks, to the microsecond, how meeting times are parsed and what follows from them: whether a
 * participation is live, when video is open, when a booking's time is over and how its window
 * reads as text. The rows give JSON objects and a moment as texts, and at() turns the moment into
 * an instant with the same parser that parsesInstants() tests. A fault in the parser can therefore
 * show up in the later tests too, so look at parsesInstants() first. All moments are passed in, so
 * no result depends on the clock.
 */
#include <QtTest>

#include "features/meetings/domain/meeting_time_window.h"
#include "test_registry.h"

#include <QJsonDocument>

using namespace verta::meetings;

namespace {

// Reads a moment written in a test row. The argument is plain ASCII, and the pointer has to stay
// valid only for the call.
MeetingInstant at(const char *utc)
{
    const std::optional<MeetingInstant> t = parseMeetingInstant(QString::fromLatin1(utc));
    // A moment that does not parse is a mistake in the test data, so the whole run is aborted
    // instead of one row failing with a misleading comparison.
    if (!t)
        qFatal("bad instant in the test: %s", utc);
    return *t;
}

// The count is in microseconds; the remainder by 1000 in parsesInstants() relies on that unit.
qint64 microsOf(MeetingInstant t)
{
    return t.time_since_epoch().count();
}

} // namespace

// A booking's time window and whether a participation still counts, compared as instants: texts
// with offsets, fractions of any length, a blank for the "T", and texts that do not parse.
class TstMeetingTimeWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesInstants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // QDateTime keeps milliseconds at most, so an instant is checked in two parts: .123456 is
        // .123 here and 456 in the next column.
        QTest::addColumn<QString>("utc");     // the instant in UTC to the millisecond
        QTest::addColumn<int>("microsBelow"); // the microseconds under the millisecond
        QTest::newRow("Z") << "2026-12-16T09:30:00Z" << true << "2026-12-16T09:30:00.000Z" << 0;
        QTest::newRow("six-digit fraction")
            << "2026-12-16T09:30:00.123456Z" << true << "2026-12-16T09:30:00.123Z" << 456;
        // A fraction is filled up on the right: .5 is 500 milliseconds, not 5.
        QTest::newRow("one-digit fraction") << "2026-12-16T09:30:00.5Z" << true << "2026-12-16T09:30:00.500Z" << 0;
        // The digits 789 are cut off, not rounded, which would give 457.
        QTest::newRow("nine digits, the last three dropped")
            << "2026-12-16T09:30:00.123456789Z" << true << "2026-12-16T09:30:00.123Z" << 456;
        // 12:30 at +03:00 is 09:30 UTC, and the single microsecond survives the shift.
        QTest::newRow("offset with colon")
            << "2026-12-16T12:30:00.000001+03:00" << true << "2026-12-16T09:30:00.000Z" << 1;
        // A negative offset is added: 04:00 and 5:30 make 09:30 UTC.
        QTest::newRow("offset without colon") << "2026-12-16T04:00:00-0530" << true << "2026-12-16T09:30:00.000Z" << 0;
        QTest::newRow("offset of hours, blank for T")
            << "2026-12-16 12:30:00+03" << true << "2026-12-16T09:30:00.000Z" << 0;
        // Taking 16 hours from 01:30 leads back to 09:30 of the day before, so the date has to
        // move with the time.
        QTest::newRow("offset over midnight") << "2026-12-17T01:30:00+16:00" << true << "2026-12-16T09:30:00.000Z" << 0;
        QTest::newRow("minutes only") << "2026-12-16T09:30Z" << true << "2026-12-16T09:30:00.000Z" << 0;
        QTest::newRow("blanks around") << "  2026-12-16T09:30:00Z " << true << "2026-12-16T09:30:00.000Z" << 0;
        // From here on the texts must give no instant. Their last two columns are fillers that
        // parsesInstants() does not compare.
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("words") << "soon" << false << "" << 0;
        // A field out of range makes the text invalid; it is not carried over into the next year,
        // nor hour 25 into the next day.
        QTest::newRow("month 13") << "2026-13-16T09:30:00Z" << false << "" << 0;
        QTest::newRow("hour 25") << "2026-12-16T25:30:00Z" << false << "" << 0;
        // An offset has an upper limit: 16 hours pass above, 24 do not.
        QTest::newRow("offset of 24 hours") << "2026-12-16T09:30:00+24:00" << false << "" << 0;
        // The text must match to its end. Blanks around it are dropped, but a valid beginning with
        // something after it is refused.
        QTest::newRow("trailing text") << "2026-12-16T09:30:00Zx" << false << "" << 0;
    }

    void parsesInstants()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, utc);
        QFETCH(int, microsBelow);
        const std::optional<MeetingInstant> t = parseMeetingInstant(text);
        QCOMPARE(t.has_value(), valid);
        // Has to come before the lines below, since an empty optional must not be dereferenced.
        if (!valid)
            return;
        // Qt writes the final "Z" for a UTC time alone, so this also checks that dateTimeOf()
        // returns UTC and not local time.
        QCOMPARE(dateTimeOf(*t).toString(Qt::ISODateWithMs), utc);
        QCOMPARE(int(microsOf(*t) % 1000), microsBelow);
    }

    // A text without an offset is local time.
    void noOffsetIsLocalTime()
    {
        // The expected value is built as local time and then converted, so the test holds in
        // whatever time zone the machine runs.
        const std::optional<MeetingInstant> t = parseMeetingInstant(QStringLiteral("2026-07-01T10:00:00"));
        QVERIFY(t);
        QCOMPARE(dateTimeOf(*t), QDateTime(QDate(2026, 7, 1), QTime(10, 0)).toUTC());
        // A date alone is accepted too and means local midnight at its start.
        const std::optional<MeetingInstant> day = parseMeetingInstant(QStringLiteral("2026-07-01"));
        QVERIFY(day);
        QCOMPARE(dateTimeOf(*day), QDateTime(QDate(2026, 7, 1), QTime(0, 0)).toUTC());
    }

    void participationIsLive_data()
    {
        // The rows cover one rule: the status must be "active" or "scheduled", and an end that
        // parses must not lie before the moment.
        QTest::addColumn<QByteArray>("participation");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("live");
        // Texts that sort against the current moment the wrong way round.
        QTest::newRow("ended by its offset, though its text sorts later")
            << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":"2026-12-16T12:00:00+03:00"}})")
            << "2026-12-16T09:30:00Z" << false;
        // 08:00 at -03:00 is 11:00 UTC, an hour and a half ahead. The row above is the reverse:
        // 12:00 at +03:00 is 09:00 UTC, already past.
        QTest::newRow("live by its offset, though its text sorts earlier")
            << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":"2026-12-16T08:00:00-03:00"}})")
            << "2026-12-16T09:30:00Z" << true;
        // The end is 456 microseconds ahead. As text it would sort before the moment, since "4"
        // comes before "Z".
        QTest::newRow("a longer fraction just after the moment")
            << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":"2026-12-16T09:30:00.123456Z"}})")
            << "2026-12-16T09:30:00.123Z" << true;
        // .1 is 100 milliseconds and so 23 before the moment, though as text "Z" sorts after "2".
        QTest::newRow("a shorter fraction just before the moment")
            << QByteArray(R"({"meeting_bookings":{"status":"scheduled","ends_at":"2026-12-16T09:30:00.1Z"}})")
            << "2026-12-16T09:30:00.123Z" << false;
        QTest::newRow("a microsecond before the moment")
            << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":"2026-12-16T09:29:59.999999Z"}})")
            << "2026-12-16T09:30:00Z" << false;
        // Both are 09:30 UTC. The end belongs to the window: a participation stops being live
        // after it, not at it.
        QTest::newRow("the end itself") << QByteArray(
            R"({"meeting_bookings":{"status":"active","ends_at":"2026-12-16 12:30:00+03"}})")
                                        << "2026-12-16T09:30:00Z" << true;
        // An hour is left before the end, but a status of "cancelled", or "ended" in the next row,
        // decides against it.
        QTest::newRow("released before its end")
            << QByteArray(R"({"meeting_bookings":{"status":"cancelled","ends_at":"2026-12-16T10:30:00Z"}})")
            << "2026-12-16T09:30:00Z" << false;
        QTest::newRow("ended before its end")
            << QByteArray(R"({"meeting_bookings":{"status":"ended","ends_at":"2026-12-16T10:30:00Z"}})")
            << "2026-12-16T09:30:00Z" << false;
        // With no end to compare, the status decides alone. An empty end is treated like a missing
        // one, and a missing status does not count as live.
        QTest::newRow("no end, scheduled")
            << QByteArray(R"({"meeting_bookings":{"status":"scheduled"}})") << "2026-12-16T09:30:00Z" << true;
        QTest::newRow("no end, active") << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":""}})")
                                        << "2026-12-16T09:30:00Z" << true;
        QTest::newRow("no end, no status")
            << QByteArray(R"({"meeting_bookings":{}})") << "2026-12-16T09:30:00Z" << false;
        // An unreadable end is taken as no end, not as one already past.
        QTest::newRow("an end that does not parse follows the status")
            << QByteArray(R"({"meeting_bookings":{"status":"active","ends_at":"soon"}})") << "2026-12-16T09:30:00Z"
            << true;
        // A string in place of the booking object gives neither a status nor an end, so nothing
        // speaks for a live participation.
        QTest::newRow("no booking object")
            << QByteArray(R"({"booking_id":"b1","meeting_bookings":"b1"})") << "2026-12-16T09:30:00Z" << false;
    }

    void participationIsLive()
    {
        QFETCH(QByteArray, participation);
        QFETCH(QString, now);
        QFETCH(bool, live);
        // The full name is needed because this slot is called the same: inside the class the short
        // name would find the slot, not the function under test.
        QCOMPARE(verta::meetings::participationIsLive(QJsonDocument::fromJson(participation).object(),
                                                      at(now.toLatin1().constData())),
                 live);
    }

    void videoWindow_data()
    {
        QTest::addColumn<QByteArray>("booking");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("videoActive");
        QTest::addColumn<bool>("timeEnded");
        // Video is open from 09:45, 15 minutes before the beginning, up to and including 10:30.
        // The time counts as ended only after 10:30, so at the end itself video is active and the
        // time has not ended.
        const QByteArray plain(
            R"({"status":"active","starts_at":"2026-12-16T10:00:00.000000+00:00","ends_at":"2026-12-16T10:30:00Z"})");
        QTest::newRow("exactly 15 minutes before the beginning") << plain << "2026-12-16T09:45:00Z" << true << false;
        QTest::newRow("one second earlier") << plain << "2026-12-16T09:44:59Z" << false << false;
        QTest::newRow("a microsecond earlier") << plain << "2026-12-16T09:44:59.999999Z" << false << false;
        QTest::newRow("exactly at the end") << plain << "2026-12-16T10:30:00Z" << true << false;
        QTest::newRow("one second later") << plain << "2026-12-16T10:30:01Z" << false << true;
        // In UTC this runs from 10:00:00.25 to 10:30:00.5, so video opens at 09:45:00.25. The
        // fractions move both limits, and "scheduled" opens video just as "active" does.
        const QByteArray offsets(
            R"({"status":"scheduled","starts_at":"2026-12-16T13:00:00.250000+03:00","ends_at":"2026-12-16T05:30:00.5-05:00"})");
        QTest::newRow("offsets: 15 minutes before") << offsets << "2026-12-16T09:45:00.25Z" << true << false;
        QTest::newRow("offsets: just before") << offsets << "2026-12-16T09:45:00.249999Z" << false << false;
        QTest::newRow("offsets: the end, fraction included") << offsets << "2026-12-16T10:30:00.5Z" << true << false;
        QTest::newRow("offsets: a microsecond after") << offsets << "2026-12-16T10:30:00.500001Z" << false << true;
        // The status closes video in the middle of the window, while timeEnded() stays false
        // because the end is still ahead.
        QTest::newRow("released inside the window") << QByteArray(
            R"({"status":"cancelled","starts_at":"2026-12-16T10:00:00Z","ends_at":"2026-12-16T10:30:00Z"})")
                                                    << "2026-12-16T10:10:00Z" << false << false;
        // Without a readable beginning there is no opening moment, so video stays closed even
        // before the end.
        QTest::newRow("a beginning that does not parse")
            << QByteArray(R"({"status":"active","starts_at":"now","ends_at":"2026-12-16T10:30:00Z"})")
            << "2026-12-16T10:10:00Z" << false << false;
        // A missing end keeps video closed as well, and with nothing to pass, the time does not
        // count as ended.
        QTest::newRow("no end") << QByteArray(R"({"status":"active","starts_at":"2026-12-16T10:00:00Z"})")
                                << "2026-12-16T10:10:00Z" << false << false;
    }

    void videoWindow()
    {
        QFETCH(QByteArray, booking);
        QFETCH(QString, now);
        QFETCH(bool, videoActive);
        QFETCH(bool, timeEnded);
        const MeetingBookingWindow w = MeetingBookingWindow::of(QJsonDocument::fromJson(booking).object());
        // The temporary from toLatin1() lives until the end of this statement, long enough for
        // at() to read it. A pointer stored in a variable first would dangle.
        const MeetingInstant t = at(now.toLatin1().constData());
        QCOMPARE(w.videoActive(t), videoActive);
        QCOMPARE(w.timeEnded(t), timeEnded);
        // The screen evaluates again at the next change, and it is a change.
        if (const std::optional<MeetingInstant> next = w.nextChangeAfter(t)) {
            // The moment must be strictly later and flip at least one flag. From 09:45 in the
            // plain booking, 10:30:00 would be a wrong answer, because video is still active at
            // the end itself. A window that returns no next change skips this check.
            QVERIFY(*next > t);
            QVERIFY(w.videoActive(*next) != videoActive || w.timeEnded(*next) != timeEnded);
        }
    }

    void windowText_data()
    {
        QTest::addColumn<QByteArray>("booking");
        QTest::addColumn<QString>("text");
        // 12:30 at +03:00 is printed as 09:30 UTC, without seconds or fraction. The test's moment,
        // 09:40, is inside the window, so the note says video is possible.
        QTest::newRow("both, video open") << QByteArray(
            R"({"status":"active","starts_at":"2026-03-05T12:30:00+03:00","ends_at":"2026-03-05T10:00:00.123456Z"})")
                                          << "05.03 09:30 — 05.03 10:00 · можно видео (за 15 мин до начала)";
        // 09:40 is inside these times too; the status "ended" is what changes the note.
        QTest::newRow("both, released") << QByteArray(
            R"({"status":"ended","starts_at":"2026-03-05T09:30:00Z","ends_at":"2026-03-05T10:00:00Z"})")
                                        << "05.03 09:30 — 05.03 10:00 · видео недоступно (вне интервала брони)";
        // Without a readable beginning the end is passed through letter for letter, though it
        // would parse, and no video note is added.
        QTest::newRow("no beginning: the end as it came")
            << QByteArray(R"({"status":"active","starts_at":"later","ends_at":"2026-03-05T10:00:00.5+00"})")
            << "2026-03-05T10:00:00.5+00";
        QTest::newRow("no beginning, no end") << QByteArray(R"({"status":"active"})") << "";
        // A beginning without an end is still formatted, but gets no dash and no video note.
        QTest::newRow("no end: the beginning alone")
            << QByteArray(R"({"status":"active","starts_at":"2026-03-05T09:30:00Z"})") << "05.03 09:30";
    }

    void windowText()
    {
        QFETCH(QByteArray, booking);
        QFETCH(QString, text);
        const MeetingBookingWindow w = MeetingBookingWindow::of(QJsonDocument::fromJson(booking).object());
        // Moment and zone are both fixed, the zone at offset 0 from UTC, so the printed hours do
        // not depend on the machine.
        QCOMPARE(w.text(at("2026-03-05T09:40:00Z"), QTimeZone(0)), text);
    }
};

VERTA_TEST_CLASS(TstMeetingTimeWindow)
#include "tst_meeting_time_window.moc"
