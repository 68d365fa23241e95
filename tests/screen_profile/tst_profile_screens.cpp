#include <QtTest>

#include "features/profile/data/profile_providers.h"
#include "screens/profile/controllers/profile_edit_screen_state.h"
#include "screens/profile/controllers/profile_view_screen_state.h"
#include "platform/router/navigation_router.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "standin_server.h"
#include "storage_module.h"

#include "app_window_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using testing::AppWindowFixture;
using EditStatus = presentation::ProfileEditScreenState::Status;
using ViewStatus = presentation::ProfileViewScreenState::Status;

namespace {
// The signed-in member's row id. It picks the row that is checked after a save, and it is also the
// folder name expected for the uploaded photo.
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kMariaEmail = QStringLiteral("maria.ivanova@example.com");
// The form's read gives up after this many milliseconds. The overrun cases are derived from it, so
// they scale together: a late answer comes after 3 * 3000 = 9000 ms, and the wait for the error
// lasts up to 4 * 3000 = 12000 ms.
constexpr int kFormReadBoundMs = 3000;
} // namespace

// The profile view and edit screens in the running window against the stand-in: what they show,
// editing by typing and pressing, saving with cleared fields, validation, a failed load with
// "Повторить", and the photo chosen in the desktop's file dialog.
class TstProfileScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // Holds the files given to the file dialog; the directory and its contents are removed when
    // this object is destroyed.
    QTemporaryDir m_files;

    standin::StandinServer *server() const { return m_app.server(); }
    standin::RestModule *rest() const { return standin::RestModule::of(server()); }
    QJsonObject row() const
    {
        // Reads the server's present rows on every call, so a result taken before a save goes
        // stale. With no matching row the object is empty, and its values are then undefined
        // rather than null, so the isNull() checks fail instead of passing by accident.
        for (const QJsonValue &r : rest()->rows(QStringLiteral("profiles")))
            if (r.toObject().value(QStringLiteral("id")).toString() == kMaria)
                return r.toObject();
        return {};
    }
    QObject *editState() const
    {
        // Looked up afresh on each call, because the screen comes and goes with navigation. Don't
        // keep the pointer across a route change; null means the screen is not there at the
        // moment.
        QQuickItem *screen = m_app.item(QStringLiteral("profileEditScreen"));
        return screen ? screen->property("editState").value<QObject *>() : nullptr;
    }
    QObject *viewState() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("profileViewScreen"));
        return screen ? screen->property("viewState").value<QObject *>() : nullptr;
    }
    EditStatus editStatus() const
    {
        // Without a screen this gives -1, a value no test waits for, so a polling check keeps
        // trying during navigation instead of dereferencing null.
        QObject *s = editState();
        return s ? s->property("status").value<EditStatus>() : EditStatus(-1);
    }
    ViewStatus viewStatus() const
    {
        QObject *s = viewState();
        return s ? s->property("status").value<ViewStatus>() : ViewStatus(-1);
    }
    QString field(const QString &key) const
    {
        // The marker text keeps a missing form apart from an empty field: a comparison with
        // QString() fails when there is no form.
        QObject *s = editState();
        return s ? s->property("fields").toMap().value(key).toString() : QStringLiteral("<no form>");
    }
    // The same key names the field's item here and its entry in the state's `fields` map, as read
    // by field().
    QString fieldName(const char *key) const { return QStringLiteral("profileField_") + QLatin1String(key); }
    // The value the view shows in its row `key`.
    QString viewValue(const QString &key) const
    {
        // Two steps, because the value item has the same name in each row: first the row by its
        // key, then the value inside that row. A miss at either step gives the marker text, which
        // differs from a blank value.
        QQuickItem *line = m_app.item(QStringLiteral("profileViewRow_") + key);
        QQuickItem *value = line ? AppWindowFixture::findVisible(line, QStringLiteral("profileViewValue")) : nullptr;
        return value ? value->property("text").toString() : QStringLiteral("<no row>");
    }
    bool openView()
    {
        // A message left by an earlier step could satisfy a later waitForSnack at once, so it goes
        // first. The way through home gives the same starting point wherever the previous test
        // ended.
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/home"));
        if (!m_app.settledScreen(QStringLiteral("homeScreen")))
            return false;
        m_app.router()->go(QStringLiteral("/profile"));
        return m_app.settledScreen(QStringLiteral("profileViewScreen"));
    }
    // From the view, by its app bar action, to a loaded form.
    bool openForm()
    {
        // The view settles as a screen before its profile has been read, so the status is waited
        // for separately. Going on earlier would leave the view's read under way while the form
        // starts its own.
        if (!openView() || !QTest::qWaitFor([this] { return viewStatus() == ViewStatus::Profile; }, 10000))
            return false;
        if (!m_app.click(QStringLiteral("profileViewEditAction"))
            || !m_app.settledScreen(QStringLiteral("profileEditScreen")))
            return false;
        // A settled edit screen may still be loading; the fields can be read and typed into only
        // once the status is Form.
        return QTest::qWaitFor([this] { return editStatus() == EditStatus::Form; }, 10000);
    }
    bool waitForSnack(const QString &text)
    {
        // Compares the whole text and accepts a message that is already showing. When the same
        // text is expected twice in a row, clear the snack bars in between.
        return QTest::qWaitFor([this, text] { return m_app.snackBar() == text; }, 10000);
    }
    // Chooses `path` in the file dialog the photo button opens, as a person does: the location
    // field (Ctrl+L), the path typed, Return.
    bool chooseFile(const QString &path)
    {
        if (!m_app.click(QStringLiteral("profileAvatarButton")))
            return false;
        // The dialog's list view stands for the dialog itself: its appearance here means open, its
        // disappearance at the end means closed. This works because the dialog's items are found
        // in the app's own window.
        if (!QTest::qWaitFor([this] { return m_app.item(QStringLiteral("fileDialogListView")) != nullptr; }, 5000)) {
            qWarning("the file dialog did not open");
            return false;
        }
        // The dialog has opened and taken the keyboard; Ctrl+L gives its location field the focus.
        if (!m_app.waitForRest())
            return false;
        m_app.keyClick(Qt::Key_L, Qt::ControlModifier);
        // Keys go to whichever item has the focus, so typing before the location field has it
        // would lose the path. The class is checked by name, which needs no private Qt Quick
        // header.
        if (!QTest::qWaitFor(
                [this] {
                    const QQuickItem *focused = m_app.window()->activeFocusItem();
                    return focused && focused->inherits("QQuickTextInput");
                },
                5000)) {
            qWarning("the file dialog's location field took no focus");
            return false;
        }
        // Selects whatever the location field already holds, so that the typed path replaces it
        // instead of being added to it.
        m_app.keyClick(Qt::Key_A, Qt::ControlModifier);
        m_app.typeText(path);
        m_app.keyClick(Qt::Key_Return);
        // True means only that the dialog closed. Whether the form took the file shows later, in
        // the snack bar and the fields.
        return QTest::qWaitFor([this] { return m_app.item(QStringLiteral("fileDialogListView")) == nullptr; }, 5000);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // Opening for writing truncates, so a reused name starts empty. The buffered bytes are
        // flushed when `f` is destroyed on return, before the caller can use the path.
        QFile f(m_files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QString writePicture(const QString &name)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        // The format is named in the save call, so the content is PNG whatever the case of the
        // suffix; the photo test relies on this with "Photo.PNG".
        const QString path = m_files.filePath(name);
        image.save(path, "PNG");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // A short bound on the form's read, so that a read that does not end shows soon.
        QVERIFY2(m_app.start(QStringLiteral("ru"), {profile::cabinetProfileReadBoundProvider.overrideWithValue(
                                                       std::chrono::milliseconds(kFormReadBoundMs))}),
                 qPrintable(m_app.error()));
        // Done once for the class: init() resets the server but does not sign in again, so each
        // test runs in this session.
        QVERIFY2(m_app.signIn(kMariaEmail), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        // The order matters: the rows are restored first, so a read set off by the invalidation
        // finds the restored ones. Without the invalidation a profile kept from the previous test
        // could be shown.
        server()->reset();
        app::appContainer().invalidate(profile::currentUserProfileProvider);
    }

    // The view: one labelled line per datum, "Не указано" for blanks, the role and the yes/no
    // flags; the coordinates with six decimals.
    void view()
    {
        QVERIFY2(openView(), qPrintable(m_app.error()));
        // Polled, since openView() returns when the screen has settled, which may be before the
        // read has finished. The plain comparisons below depend on this line.
        QTRY_COMPARE(viewStatus(), ViewStatus::Profile);
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Профиль"));
        QCOMPARE(viewValue(QStringLiteral("email")), kMariaEmail);
        QCOMPARE(viewValue(QStringLiteral("lastName")), QStringLiteral("Иванова"));
        QCOMPARE(viewValue(QStringLiteral("middleName")), QStringLiteral("Не указано"));
        // Padded to six decimals: a latitude of 51.1694 is shown as 51.169400, while the form
        // shows it unpadded, as editAndSave checks.
        QCOMPARE(viewValue(QStringLiteral("coordinates")), QStringLiteral("51.169400, 71.449100"));
        QCOMPARE(viewValue(QStringLiteral("experience")), QStringLiteral("amateur"));
        QCOMPARE(viewValue(QStringLiteral("role")), QStringLiteral("user"));
        QCOMPARE(viewValue(QStringLiteral("agreedToPhoto")), QStringLiteral("нет"));
        QVERIFY(!m_app.item(QStringLiteral("profileViewAvatar"))); // no avatar address
        QVERIFY2(m_app.checkLayout(QStringLiteral("profileViewScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("profile_view")).isEmpty());
    }

    // Typed, chosen and switched in the form, then saved: the view shows the stored row; the
    // emptied middle name and passport are written as null; nothing of administration is sent.
    void editAndSave()
    {
        // Gives the save something to clear. The vehicle object gets two keys, of which only the
        // brand is emptied later, so the test can tell removing one key from dropping the whole
        // object. It has to come before openForm(), which reads the row.
        rest()->updateRows(
            QStringLiteral("profiles"),
            [](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == kMaria; },
            QJsonObject{{QStringLiteral("middle_name"), QStringLiteral("Петровна")},
                        {QStringLiteral("passport_number"), QStringLiteral("123456")},
                        {QStringLiteral("vehicle_defaults"),
                         QJsonObject{{QStringLiteral("vehicle_color"), QStringLiteral("red")},
                                     {QStringLiteral("vehicle_brand"), QStringLiteral("УАЗ")}}}});
        QVERIFY2(openForm(), qPrintable(m_app.error()));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Редактирование профиля"));
        QCOMPARE(field(QStringLiteral("middleName")), QStringLiteral("Петровна"));
        QCOMPARE(field(QStringLiteral("geoLat")), QStringLiteral("51.1694"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("profileEditScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("profile_edit")).isEmpty());

        // type() replaces a field's content, so an empty string clears it. These three cleared
        // fields are checked further down as two nulls and one removed key.
        QVERIFY2(m_app.type(fieldName("city"), QStringLiteral("Караганда")), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(fieldName("middleName"), QString()), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(fieldName("passportNumber"), QString()), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(fieldName("vehicleBrand"), QString()), qPrintable(m_app.error()));
        // One coordinate is typed with a decimal comma and the other with a point; both must
        // parse. "55,75" and "37.6" come back in the view as "55.750000, 37.600000".
        QVERIFY2(m_app.type(fieldName("geoLat"), QStringLiteral("55,75")), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(fieldName("geoLng"), QStringLiteral("37.6")), qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("profileNickChip_1")), qPrintable(m_app.error()));
        QCOMPARE(field(QStringLiteral("nickname")), QStringLiteral("Сокол")); // replaced, not appended
        QVERIFY2(m_app.click(QStringLiteral("profileExperience_professional")), qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("profileAgreePhoto")), qPrintable(m_app.error()));
        // The save needs the emergency fields filled: the validation test gets an error on the
        // phone when it is left as loaded.
        QVERIFY2(m_app.type(fieldName("emergencyContact"), QStringLiteral("Иванов Пётр")), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(fieldName("emergencyPhone"), QStringLiteral("+7 701 000 0099")), qPrintable(m_app.error()));

        // Drops the requests made while opening the form, so that the POST count below belongs to
        // this save alone.
        server()->clearRequests();
        QVERIFY2(m_app.click(QStringLiteral("profileSaveButton")), qPrintable(m_app.error()));
        QVERIFY(waitForSnack(QStringLiteral("Сохранено")));
        QVERIFY(m_app.settledScreen(QStringLiteral("profileViewScreen")));
        // Polled because the view may settle before it shows the saved profile. Once the city is
        // the new one, the other rows can be compared directly.
        QTRY_COMPARE(viewValue(QStringLiteral("city")), QStringLiteral("Караганда"));
        QCOMPARE(viewValue(QStringLiteral("middleName")), QStringLiteral("Не указано"));
        QCOMPARE(viewValue(QStringLiteral("nickname")), QStringLiteral("Сокол"));
        QCOMPARE(viewValue(QStringLiteral("coordinates")), QStringLiteral("55.750000, 37.600000"));

        const QJsonObject stored = row();
        // True only for an explicit JSON null. A missing key reads as undefined and fails here, as
        // an empty string would.
        QVERIFY(stored.value(QStringLiteral("middle_name")).isNull());
        QVERIFY(stored.value(QStringLiteral("passport_number")).isNull());
        QCOMPARE(stored.value(QStringLiteral("experience")).toString(), QStringLiteral("professional"));
        QCOMPARE(stored.value(QStringLiteral("agreed_to_photo")).toBool(), true);
        // Never touched in the form, so this shows that a save carries over the fields the user
        // left alone.
        QCOMPARE(stored.value(QStringLiteral("gender")).toString(), QStringLiteral("female"));
        // The cleared brand is gone as a key, not stored as an empty string, and the colour stays.
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(stored.value(QStringLiteral("vehicle_defaults")).toObject(),
                 (QJsonObject{{QStringLiteral("vehicle_color"), QStringLiteral("red")}}));
        // Calls stay on: a stored "selected" becomes "all", its allow-list kept.
        QCOMPARE(stored.value(QStringLiteral("call_visibility")).toString(), QStringLiteral("all"));
        QCOMPARE(stored.value(QStringLiteral("call_allowlist")).toArray().size(), 1);
        const auto writes = server()->requests("POST", QStringLiteral("/supabase/rest/v1/profiles"));
        QCOMPARE(writes.size(), 1);
        // The body may be a single object or an array of rows; both forms are accepted, and the
        // first row is the one examined.
        const QJsonObject body = writes.first().json().isArray() ? writes.first().json().toArray().first().toObject()
                                                                 : writes.first().json().toObject();
        // Looks at the body that was sent, not at the stored row, where administration values sent
        // back unchanged would not show.
        for (const char *key : {"role", "is_author", "subadmin_permissions"})
            QVERIFY2(!body.contains(QLatin1String(key)), key);
    }

    // Saving checks before anything is written: required fields, coordinates, the calls name.
    void validation()
    {
        QVERIFY2(openForm(), qPrintable(m_app.error()));
        // From here on no POST may appear; the check near the end covers all three save attempts.
        server()->clearRequests();
        // Blanks alone count as empty for a required field.
        QVERIFY(m_app.type(fieldName("lastName"), QStringLiteral("   ")));
        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QTRY_COMPARE(editState()->property("fieldErrors").toMap().value(QStringLiteral("lastName")).toString(),
                     QStringLiteral("Обязательно"));
        // The phone was not typed into, yet it is flagged together with the last name: one press
        // reports several missing fields instead of stopping at the first.
        QVERIFY(editState()->property("fieldErrors").toMap().contains(QStringLiteral("emergencyPhone")));
        QVERIFY(m_app.item(fieldName("lastName"))->property("hasError").toBool());

        // The required fields must be valid before the coordinate messages can be reached, so they
        // are filled in first. Then a latitude without a longitude gives the message about an
        // incomplete pair.
        QVERIFY(m_app.type(fieldName("lastName"), QStringLiteral("Иванова")));
        QVERIFY(m_app.type(fieldName("emergencyContact"), QStringLiteral("Пётр")));
        QVERIFY(m_app.type(fieldName("emergencyPhone"), QStringLiteral("+7 700")));
        QVERIFY(m_app.type(fieldName("geoLat"), QStringLiteral("55.7")));
        QVERIFY(m_app.type(fieldName("geoLng"), QString()));
        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QVERIFY(waitForSnack(QStringLiteral("Укажите и широту, и долготу, или оставьте оба поля пустыми.")));
        m_app.clearSnackBars();
        // Both coordinates are now present but one is not a number, which leads to the format
        // message instead of the one about the pair.
        QVERIFY(m_app.type(fieldName("geoLng"), QStringLiteral("восток")));
        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QVERIFY(waitForSnack(QStringLiteral("Проверьте формат координат (числа, можно с точкой).")));
        QVERIFY(server()->requests("POST", QStringLiteral("/supabase/rest/v1/profiles")).isEmpty());
        QCOMPARE(field(QStringLiteral("geoLng")), QStringLiteral("восток")); // the form keeps what was typed
    }

    // A failed read of the view says so with "Повторить", bounded: a 503 whose message is a
    // megabyte leaves the view usable, its text cut to what it can show and one log line a line.
    void viewReadFailsWithAHugeMessage()
    {
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 503;
        // 1 << 20 is 1,048,576 characters, each taking two bytes in UTF-8, so the body is about 2
        // MiB.
        f.body = QJsonDocument(QJsonObject{{QStringLiteral("message"), QString(1 << 20, QChar(u'ж'))}})
                     .toJson(QJsonDocument::Compact);
        server()->setFault(f);
        // Created before the view opens, so that it catches the lines logged by the failing read.
        testing::LogCapture logs;
        QVERIFY2(openView(), qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(viewStatus(), ViewStatus::Error, 15000);
        QQuickItem *message =
            m_app.findVisible(m_app.item(QStringLiteral("profileViewError")), QStringLiteral("errorMessage"));
        QVERIFY(message);
        const QString shown = message->property("text").toString();
        QVERIFY2(shown.startsWith(QStringLiteral("Ошибка: жжж")), qPrintable(shown));
        // The limit covers the prefix and the ellipsis too: of 300 characters "Ошибка: " takes 8
        // and "…" takes 1, which leaves 291 for the server's message.
        QCOMPARE(shown.size(), 300);
        QVERIFY(shown.endsWith(u'…'));
        // Without this the loop below would pass on an empty log and prove nothing about the
        // length of the lines.
        QVERIFY(!logs.lines().isEmpty());
        for (const QString &line : logs.lines())
            QVERIFY2(line.size() <= 2000, qPrintable(line.left(200)));
        QVERIFY2(m_app.checkLayout(QStringLiteral("profileViewScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("profile_view_huge_error")).isEmpty());

        // Lifted before the button is pressed, otherwise the new read could meet the same 503. The
        // button is then looked up inside the error block, so no other retry button can be hit by
        // mistake.
        server()->clearFaults();
        QQuickItem *retry = m_app.findVisible(m_app.item(QStringLiteral("profileViewError")), "retryButton");
        QVERIFY(retry);
        QVERIFY2(m_app.clickItem(retry, QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_COMPARE(viewStatus(), ViewStatus::Profile);
        QCOMPARE(viewValue(QStringLiteral("lastName")), QStringLiteral("Иванова"));
    }

    // A failed load shows the error with "Повторить", which loads again.
    void failedLoadAndRetry()
    {
        QVERIFY2(openView(), qPrintable(m_app.error()));
        QTRY_COMPARE(viewStatus(), ViewStatus::Profile);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 500;
        f.times = 1;
        // Set only after the view has its profile. Both screens read this path and the fault
        // serves one request, so set any earlier it could be spent on the view's read and the form
        // would load normally.
        server()->setFault(f);
        // Takes the view's own edit button, whereas openForm() uses the action in the app bar, so
        // both ways into the form are exercised.
        QVERIFY(m_app.click(QStringLiteral("profileViewEditButton")));
        QVERIFY(m_app.settledScreen(QStringLiteral("profileEditScreen")));
        QTRY_COMPARE(editStatus(), EditStatus::LoadError);
        QVERIFY(m_app.item(QStringLiteral("profileEditError")));
        QVERIFY(!m_app.item(QStringLiteral("profileEditProgress")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("profileEditScreen")), qPrintable(m_app.error()));
        // Needs no clearFaults(): the fault was good for one request, and the first load used it
        // up.
        QVERIFY(m_app.click(QStringLiteral("retryButton")));
        QTRY_COMPARE(editStatus(), EditStatus::Form);
        QCOMPARE(field(QStringLiteral("lastName")), QStringLiteral("Иванова"));
    }

    // A read of the form that does not end (no answer, a late one, one that drips for longer
    // than the bound) leaves the spinner for the error with "Повторить" once the bound has
    // passed; the back arrow is there all the while, the late answer changes nothing, and
    // "Повторить" reads again.
    void formReadThatDoesNotEnd_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("dripMs");
        QTest::newRow("no answer") << true << 0 << 0;
        // 9000 ms against a bound of 3000 ms: the error must already be showing when this answer
        // arrives.
        QTest::newRow("late answer") << false << 3 * kFormReadBoundMs << 0;
        // Pieces keep arriving, one interval of 3000 ms apart, so the bound has to cover the whole
        // read and not just the silence between pieces.
        QTest::newRow("answer drips") << false << 0 << kFormReadBoundMs;
    }
    void formReadThatDoesNotEnd()
    {
        QFETCH(bool, hang);
        QFETCH(int, delayMs);
        QFETCH(int, dripMs);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.hang = hang;
        f.delay = std::chrono::milliseconds(delayMs);
        f.dripInterval = std::chrono::milliseconds(dripMs);
        // Home is settled before the fault is set, and the form is then opened by its route.
        // openForm() would not do here: it passes through the view, whose read takes the same
        // path, and it waits for a loaded form.
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        server()->setFault(f);
        m_app.router()->go(QStringLiteral("/profile/edit"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("profileEditScreen")), qPrintable(m_app.error()));
        // Checked while the read is still pending, so the user has a way out before the bound has
        // passed.
        QVERIFY(m_app.item(QStringLiteral("profileBackArrow")));
        // Waits up to 12000 ms, which also outlasts the late answer at 9000 ms. If the bound did
        // not act, that answer would bring up the form and this check would time out.
        QTRY_COMPARE_WITH_TIMEOUT(editStatus(), EditStatus::LoadError, 4 * kFormReadBoundMs);
        QCOMPARE(m_app.textOf(QStringLiteral("profileEditErrorText")),
                 QStringLiteral("Сервер не ответил вовремя. Проверьте интернет и повторите."));
        QVERIFY(!m_app.item(QStringLiteral("profileEditProgress")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("profileEditScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("profile_edit_read_overran")).isEmpty());
        // Lets the next read through normally. The first request may still be answered late, which
        // is what the last part of the test waits for.
        server()->clearFaults();
        QQuickItem *retry = m_app.findVisible(m_app.item(QStringLiteral("profileEditError")), "retryButton");
        QVERIFY(retry);
        QVERIFY2(m_app.clickItem(retry, QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_COMPARE(editStatus(), EditStatus::Form);
        QCOMPARE(field(QStringLiteral("lastName")), QStringLiteral("Иванова"));
        // An unsaved edit serves as the marker: a late answer applied to the form would put the
        // stored city back.
        QVERIFY(m_app.type(fieldName("city"), QStringLiteral("Караганда")));
        // Skipped for the case without an answer, as nothing can arrive there. The wait is 9000 ms
        // for the late answer, counted anew although part of its delay has already passed, and 4 *
        // 3000 = 12000 ms for the dripping one.
        if (delayMs > 0 || dripMs > 0) {
            // The first read's answer comes in meanwhile: the form keeps what was typed.
            // The time the delayed answer takes to come in: nothing tells when the form has it.
            QTest::qWait(delayMs > 0 ? delayMs : 4 * dripMs);
            QCOMPARE(editStatus(), EditStatus::Form);
            QCOMPARE(field(QStringLiteral("city")), QStringLiteral("Караганда"));
        }
        m_app.router()->go(QStringLiteral("/home"));
    }

    // A very long text is kept and stored whole; a save the back end refuses keeps the form.
    void longFieldAndRefusedSave()
    {
        QVERIFY2(openForm(), qPrintable(m_app.error()));
        QVERIFY(m_app.type(fieldName("emergencyContact"), QStringLiteral("Пётр")));
        QVERIFY(m_app.type(fieldName("emergencyPhone"), QStringLiteral("+7 700")));
        const QString longText(10000, QChar(u'ж'));
        QGuiApplication::clipboard()->setText(longText);
        // Empties the field and leaves the keyboard focus in it, so that the paste on the next
        // line lands there. The whole text then arrives with one key press.
        QVERIFY(m_app.type(fieldName("region"), QString()));
        m_app.keyClick(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(field(QStringLiteral("region")).size(), 10000);

        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 503;
        f.times = 1;
        // Refuses one POST only, so the second press of the save button succeeds without the fault
        // being cleared.
        server()->setFault(f);
        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QTRY_VERIFY(m_app.snackBar().startsWith(QStringLiteral("Ошибка: ")));
        QCOMPARE(editStatus(), EditStatus::Form);
        QCOMPARE(field(QStringLiteral("region")), longText);
        // The flag must fall after a refusal as well; the same form is saved again just below.
        QVERIFY(!editState()->property("saving").toBool());

        m_app.clearSnackBars();
        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QVERIFY(waitForSnack(QStringLiteral("Сохранено")));
        // Compared with the server's row, so a cut anywhere between the field and storage would
        // show.
        QCOMPARE(row().value(QStringLiteral("region")).toString(), longText);
    }

    // The photo through the desktop's file dialog: uploaded to the member's folder of `avatars`,
    // its address put into the field, shown in the view after saving. Files that are no picture,
    // empty or too large, and an upload that fails, leave the form as it was.
    void photo()
    {
        QVERIFY2(openForm(), qPrintable(m_app.error()));
        // Filled at the start because the save at the end needs them. The city typed with them is
        // the marker that failed photo attempts leave other input alone.
        QVERIFY(m_app.type(fieldName("emergencyContact"), QStringLiteral("Пётр")));
        QVERIFY(m_app.type(fieldName("emergencyPhone"), QStringLiteral("+7 700")));
        QVERIFY(m_app.type(fieldName("city"), QStringLiteral("Павлодар")));

        // The name ends in .png but the content is text, so the refusal has to come from the bytes
        // and not from the suffix.
        const QString notPicture = writeFile(QStringLiteral("notes.png"), "just some text, not a picture");
        QVERIFY(chooseFile(notPicture));
        QVERIFY(waitForSnack(QStringLiteral("Не удалось прочитать файл (попробуйте другой браузер или размер).")));
        // The next two refusals use the same wording, so without clearing, waitForSnack would be
        // satisfied by this message.
        m_app.clearSnackBars();
        QVERIFY(chooseFile(writeFile(QStringLiteral("empty.jpg"), QByteArray())));
        QVERIFY(waitForSnack(QStringLiteral("Не удалось прочитать файл (попробуйте другой браузер или размер).")));
        m_app.clearSnackBars();
        // Starts with the eight-byte PNG signature, so it doesn't fail for lacking one. With
        // kMaxAvatarBytes of filler after it, the file is 8 bytes over the limit.
        QByteArray huge("\x89PNG\r\n\x1a\n");
        huge.append(QByteArray(presentation::ProfileEditScreenState::kMaxAvatarBytes, 'x'));
        QVERIFY(chooseFile(writeFile(QStringLiteral("huge.png"), huge)));
        QVERIFY(waitForSnack(QStringLiteral("Не удалось прочитать файл (попробуйте другой браузер или размер).")));
        m_app.clearSnackBars();

        // The upper-case suffix is deliberate input: the stored object is expected under the
        // lower-case name avatar.png.
        const QString picture = writePicture(QStringLiteral("Photo.PNG"));
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/supabase/storage/v1/object/avatars");
        f.stallAfterHeaders = false;
        f.status = 500;
        f.times = 1;
        server()->setFault(f);
        QVERIFY(chooseFile(picture));
        QTRY_VERIFY(m_app.snackBar().startsWith(QStringLiteral("Загрузка фото: ")));
        // The address goes into the field only after a successful upload, so a failed one leaves
        // it empty.
        QCOMPARE(field(QStringLiteral("avatarUrl")), QString());
        QCOMPARE(field(QStringLiteral("city")), QStringLiteral("Павлодар"));
        m_app.clearSnackBars();

        // The same file again: the one-time fault is spent, so this upload goes through.
        QVERIFY(chooseFile(picture));
        QVERIFY(waitForSnack(QStringLiteral("Фото загружено")));
        const QString url = field(QStringLiteral("avatarUrl"));
        QVERIFY2(url.endsWith(kMaria + QStringLiteral("/avatar.png")), qPrintable(url));
        const auto stored = standin::StorageModule::of(server())->object(QStringLiteral("avatars"),
                                                                         kMaria + QStringLiteral("/avatar.png"));
        // Has to come before the dereference on the next line; a missing object ends the test
        // here.
        QVERIFY(stored);
        QCOMPARE(stored->contentType, QByteArray("image/png"));
        QVERIFY(row().value(QStringLiteral("avatar_url")).isNull()); // not the profile's until saved
        QTRY_VERIFY(m_app.item(QStringLiteral("profileEditAvatar")));

        QVERIFY(m_app.click(QStringLiteral("profileSaveButton")));
        QVERIFY(waitForSnack(QStringLiteral("Сохранено")));
        QCOMPARE(row().value(QStringLiteral("avatar_url")).toString(), url);
        QVERIFY(m_app.settledScreen(QStringLiteral("profileViewScreen")));
        QTRY_VERIFY(m_app.item(QStringLiteral("profileViewAvatar")));
        // The avatar item exists before its picture has loaded, so finding it is not enough. This
        // is polled until the image reports that it is ready, and gives -1 while the item is
        // absent.
        const auto avatarStatus = [this] {
            QQuickItem *a = m_app.item(QStringLiteral("profileViewAvatar"));
            return a ? a->property("imageStatus").toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(avatarStatus(), 1 /* Image.Ready */, 10000);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("profile_view_avatar")).isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without
// it the class's meta-object code would be missing at link time.
VERTA_TEST_CLASS(TstProfileScreens)
#include "tst_profile_screens.moc"
