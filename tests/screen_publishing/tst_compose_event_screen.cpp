#include <QtTest>

#include "platform/files/file_picker.h"
#include "platform/router/navigation_router.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "test_registry.h"
#include "scripted_file_picker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using testing::AppWindowFixture;

namespace {
// Used twice: to sign in, and as the address the new event form is expected to fill in by itself.
const QString kAuthor = QStringLiteral("ekaterina.popova@example.com");
const QString kEmailError = QStringLiteral("Укажите корректный email для заявок и обратной связи по мероприятию.");
} // namespace

// The event composer in the running application against the stand-in, driven by mouse and keys:
// a new event from the publishing hub with its logo, gallery, dates picked in the calendar and
// two contact addresses (with the refusals of wrong dates and a bad address on the way); an edit
// that keeps and changes every address of the event; and an edit whose load fails, which shows
// the error view and saves nothing.
class TstComposeEventScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // The test and the application hold the same picker object, so a choice set here is what the
    // composer gets when it opens the picker.
    std::shared_ptr<files::ScriptedFilePicker> m_picker = std::make_shared<files::ScriptedFilePicker>();
    QTemporaryDir m_files;
    // Set after the first calendar screenshot, so the later calls of pickDay() do not save the
    // same picture again.
    bool m_pickerShot = false;

    // QVERIFY2 in a helper returns from the helper alone by default: the failure is recorded, but
    // the calling slot goes on with its next line. The same holds for the other void helpers here.
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    void typeInto(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }
    // A field that is not there gives "<missing>", which differs from an empty field and shows up
    // in the failure message. QTRY_COMPARE may therefore poll a field before its row has been
    // made.
    QString fieldText(const QString &name) const
    {
        QQuickItem *field = m_app.item(name);
        return field ? field->property("text").toString() : QStringLiteral("<missing>");
    }
    // Writes a 64 by 64 picture of one colour into the temporary directory and returns its path.
    // QImage takes the format from the suffix of the name, and that name is what the logo's label
    // shows later.
    QString picture(const QString &name, Qt::GlobalColor color)
    {
        const QString path = m_files.filePath(name);
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        image.save(path);
        return path;
    }
    // Opens the calendar from a date row and picks a day of the month it shows.
    void pickDay(const QString &row, const QDate &day)
    {
        // The calendar is not paged to another month, so the day must be in the month it opens on.
        click(row);
        QTRY_VERIFY(m_app.item(QStringLiteral("composerCalendar")));
        // Day cells are named by ISO date: 20 February 2026 is "composerDay_2026-02-20".
        const QString cell = QStringLiteral("composerDay_") + day.toString(Qt::ISODate);
        QTRY_VERIFY2(m_app.item(cell), qPrintable(cell));
        // Checked while the calendar is open, as it is gone again once the day has been clicked.
        QVERIFY2(m_app.checkLayout(QStringLiteral("composerDatePicker")), qPrintable(m_app.error()));
        if (!m_pickerShot) {
            QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_event_date_picker")).isEmpty());
            m_pickerShot = true;
        }
        click(cell);
        // Waits for the calendar to close, so that the caller's next click meets the form and not
        // the calendar.
        QTRY_VERIFY(!m_app.item(QStringLiteral("composerCalendar")));
    }
    // Creating sends a POST and updating a PUT, so the sum covers both ways of saving. It counts
    // from the last clearRequests(), not from the start of the slot.
    int eventWrites() const
    {
        return int(m_app.server()->requests("POST", QStringLiteral("/api/author/events")).size()
                   + m_app.server()->requests("PUT", QStringLiteral("/api/author/events")).size());
    }
    void scrollToEnd()
    {
        QQuickItem *form = m_app.item(QStringLiteral("composeEventForm"));
        QVERIFY(form);
        // The furthest scroll position is the content height less the visible height: 1400 in a
        // view of 900 gives 500. Content shorter than the view would give a negative number, which
        // qMax turns into 0.
        form->setProperty("contentY", qMax(0.0, form->property("contentHeight").toReal() - form->height()));
        (void)m_app.waitForRest(); // the rows brought into view are made and placed
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The override is passed to start(), so the scripted picker is in place before a screen
        // can ask for one.
        QVERIFY2(m_app.start(QStringLiteral("ru"), {files::filePickerProvider.overrideWithValue(
                                                       std::shared_ptr<files::FilePicker>(m_picker))}),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kAuthor), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void createFromTheHub()
    {
        m_app.router()->go(QStringLiteral("/publishing"));
        settled(QStringLiteral("publishingHubScreen"));
        click(QStringLiteral("publishingHubEvent"));
        settled(QStringLiteral("composeEventScreen"));
        // The title tells the two modes of the screen apart: an edit shows "Правка мероприятия"
        // instead.
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новое мероприятие"));
        // The contact address comes from the profile.
        QTRY_COMPARE(fieldText(QStringLiteral("composeEventEmail_0")), kAuthor);
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeEventScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_event_empty")).isEmpty());

        typeInto(QStringLiteral("composeEventTitle"), QStringLiteral("Осенний спринт"));
        typeInto(QStringLiteral("composeEventLocation"), QStringLiteral("Каскелен"));
        // Address rows are numbered from 0. The profile's address has row 0, so the added one is
        // row 1.
        click(QStringLiteral("composeEventEmailAdd"));
        typeInto(QStringLiteral("composeEventEmail_1"), QStringLiteral("press@example"));
        typeInto(QStringLiteral("composeEventDescription"), QStringLiteral("Заезд на **40 км**, старт в 10:00."));

        // Pictures are uploaded when they are picked, before the event is saved. The count taken
        // here is the base for the check below: one logo and two gallery pictures make uploads +
        // 3.
        const int uploads = int(m_app.server()->requests("POST", QStringLiteral("/api/author/upload")).size());
        m_picker->chooseFile(picture(QStringLiteral("logo.png"), Qt::darkRed));
        click(QStringLiteral("composeEventLogo"));
        QTRY_COMPARE(m_app.labelOf(QStringLiteral("composeEventLogo")), QStringLiteral("Логотип: logo.png"));
        m_picker->chooseFiles(
            {picture(QStringLiteral("start.png"), Qt::darkGreen), picture(QStringLiteral("finish.png"), Qt::darkBlue)});
        click(QStringLiteral("composeEventGalleryAdd"));
        // Thumbnails are numbered from 0, so number 1 is the second picture. Waiting for it lets
        // the upload count be compared at once afterwards.
        QTRY_VERIFY(m_app.item(QStringLiteral("composeEventThumb_1")));
        QCOMPARE(int(m_app.server()->requests("POST", QStringLiteral("/api/author/upload")).size()), uploads + 3);
        QCOMPARE(m_app.labelOf(QStringLiteral("composeEventGalleryAdd")), QStringLiteral("Добавить ещё (2/12)"));

        // The last day before the first: refused, nothing sent.
        const QDate today = QDate::currentDate();
        // The 20th leaves room on both sides in any month: the 18th, the 20th and the 21st all
        // exist, even in February, and share one calendar page.
        const QDate from(today.year(), today.month(), 20);
        pickDay(QStringLiteral("composeEventDateFrom"), from);
        pickDay(QStringLiteral("composeEventDateTo"), from.addDays(-2));
        // Picking an end two days before the start leaves the start as it was. The row shows it as
        // day, month and year, for example 20.02.2026.
        QCOMPARE(m_app.item(QStringLiteral("composeEventDateFrom"))->property("subtitle").toString(),
                 from.toString(QStringLiteral("dd.MM.yyyy")));
        scrollToEnd();
        // Chosen once, before the first save. The status has to survive both refusals, as the body
        // sent at the end must still say "published".
        click(QStringLiteral("composeEventStatusPublished"));
        click(QStringLiteral("composeEventSave"));
        // The malformed second address is already in the form at this save, yet the message is
        // about the dates: they are reported first, and the address on the next attempt.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("composeEventError")),
                     QStringLiteral("Дата начала не может быть позже даты окончания."));
        // The error text has appeared by now, so the attempt is over and a count of 0 means the
        // form refused it without asking the server.
        QCOMPARE(eventWrites(), 0);
        pickDay(QStringLiteral("composeEventDateTo"), from.addDays(1));

        // The second address lacks its dot: refused, then mended.
        scrollToEnd();
        click(QStringLiteral("composeEventSave"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("composeEventError")), kEmailError);
        QCOMPARE(eventWrites(), 0);
        typeInto(QStringLiteral("composeEventEmail_1"), QStringLiteral("press@example.com"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeEventScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_event_filled")).isEmpty());
        click(QStringLiteral("composeEventTabPreview"));
        QTRY_VERIFY(m_app.item(QStringLiteral("composeEventPreviewText")));
        // The preview item's text still has its Markdown marks, so the check looks for the
        // asterisks as typed.
        QVERIFY(m_app.textOf(QStringLiteral("composeEventPreviewText")).contains(QStringLiteral("**40 км**")));
        click(QStringLiteral("composeEventTabData"));

        scrollToEnd();
        click(QStringLiteral("composeEventSave"));
        // The server assigns the id at the end of the message, so the text before it is all that
        // can be compared.
        QTRY_VERIFY2(m_app.snackBar().startsWith(QStringLiteral("Мероприятие опубликовано. Создана новость id=")),
                     qPrintable(m_app.snackBar()));
        settled(QStringLiteral("publishingHubScreen"));
        // Save was clicked three times in this slot; the two refused attempts must have added
        // nothing.
        QCOMPARE(eventWrites(), 1);
        const QJsonObject sent =
            m_app.server()->requests("POST", QStringLiteral("/api/author/events")).last().json().toObject();
        QCOMPARE(sent.value("title").toString(), QStringLiteral("Осенний спринт"));
        // Array order follows the rows of the form: the profile's address first, then the added
        // one.
        QCOMPARE(sent.value("notification_emails").toArray(), QJsonArray({kAuthor, "press@example.com"}));
        // A picked day is sent as noon of that day with no time zone: 20 February 2026 becomes
        // "2026-02-20T12:00:00.000".
        QCOMPARE(sent.value("date_from").toString(), from.toString(Qt::ISODate) + QStringLiteral("T12:00:00.000"));
        QCOMPARE(sent.value("date_to").toString(),
                 from.addDays(1).toString(Qt::ISODate) + QStringLiteral("T12:00:00.000"));
        QCOMPARE(sent.value("gallery").toArray().size(), 2);
        // Compared as a QJsonValue because toBool() gives false for a missing key too. Here an
        // absent key is undefined and fails the check.
        QCOMPARE(sent.value("skip_auto_news"), QJsonValue(false));
        QCOMPARE(sent.value("status").toString(), QStringLiteral("published"));
    }

    // Demo event 1 has two notification addresses: both are shown, the second is changed, a third
    // added, and the update carries all three over the same event.
    void editKeepsEveryAddress()
    {
        // The log still holds the POST of the previous slot, which would break the check below
        // that an edit sends none.
        m_app.server()->clearRequests();
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/publishing/compose/event?id=1"));
        settled(QStringLiteral("composeEventScreen"));
        // Row 1 comes with the loaded event, so waiting for its text also shows that the load has
        // ended; row 0 can then be compared without a wait.
        QTRY_COMPARE(fieldText(QStringLiteral("composeEventEmail_1")), QStringLiteral("kapchagay@brakmoor.example"));
        QCOMPARE(fieldText(QStringLiteral("composeEventEmail_0")), QStringLiteral("race@brakmoor.example"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Правка мероприятия"));
        // The switch for automatic news belongs to a new event and must be absent from an edit.
        QVERIFY(!m_app.item(QStringLiteral("composeEventAutoNews")));
        QTRY_VERIFY(m_app.item(QStringLiteral("composeEventThumb_2")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeEventScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_event_edit")).isEmpty());

        typeInto(QStringLiteral("composeEventEmail_1"), QStringLiteral("finish@brakmoor.example"));
        click(QStringLiteral("composeEventEmailAdd"));
        typeInto(QStringLiteral("composeEventEmail_2"), QStringLiteral("press@brakmoor.example"));
        scrollToEnd();
        click(QStringLiteral("composeEventSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Мероприятие обновлено."));
        QCOMPARE(int(m_app.server()->requests("PUT", QStringLiteral("/api/author/events")).size()), 1);
        QVERIFY(m_app.server()->requests("POST", QStringLiteral("/api/author/events")).isEmpty());
        const QJsonObject sent =
            m_app.server()->requests("PUT", QStringLiteral("/api/author/events")).last().json().toObject();
        // The body of the PUT names the event it updates, so the id from the route has to arrive
        // there.
        QCOMPARE(sent.value("id").toInt(), 1);
        QCOMPARE(sent.value("notification_emails").toArray(),
                 QJsonArray({"race@brakmoor.example", "finish@brakmoor.example", "press@brakmoor.example"}));
    }

    // An edit whose event cannot be read: the error view with "Повторить" and "Назад", no form,
    // nothing saved; "Повторить" reads the event again.
    void failedLoadShowsTheErrorView()
    {
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/author/events");
        f.status = 503;
        // Limits the fault to one request: the first read gets the 503, and the one made by the
        // retry button gets the usual answer.
        f.times = 1;
        m_app.server()->setFault(f);
        m_app.router()->go(QStringLiteral("/publishing/compose/event?id=1"));
        settled(QStringLiteral("composeEventScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("composeEventLoadError")));
        QVERIFY(!m_app.item(QStringLiteral("composeEventTitle")));
        click(QStringLiteral("composeEventLoadRetry"));
        QTRY_VERIFY(m_app.item(QStringLiteral("composeEventTitle")));
        QVERIFY(!m_app.item(QStringLiteral("composeEventLoadError")));
        m_app.server()->clearFaults();

        // Starts the count afresh, so the final eventWrites() covers the visit to the event that
        // does not exist.
        m_app.server()->clearRequests();
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/publishing/compose/event?id=999"));
        settled(QStringLiteral("composeEventScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("composeEventLoadError")),
                     QStringLiteral("Запрос к серверу публикации: HTTP 404 not_found"));
        QVERIFY(!m_app.item(QStringLiteral("composeEventSave")));
        QVERIFY(!m_app.item(QStringLiteral("composeEventTitle")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("composeEventScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("compose_event_load_failed")).isEmpty());
        // The composer was opened by its route and not from the hub, yet going back has to lead to
        // the hub.
        click(QStringLiteral("composeEventLoadBack"));
        settled(QStringLiteral("publishingHubScreen"));
        QCOMPARE(eventWrites(), 0);
    }
};

VERTA_TEST_CLASS(TstComposeEventScreen)
#include "tst_compose_event_screen.moc"
