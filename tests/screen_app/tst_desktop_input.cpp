#include <QtTest>

#include "auth_module.h"
#include "core/auth/auth_service.h"
#include "platform/router/navigation_router.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::testing;

namespace {

const QString kEmail = QStringLiteral("maria.ivanova@example.com");
const QString kPassword = QStringLiteral("demo12345");

// The narrow window: the smallest the window may be made.
QSize narrowSize(const QQuickWindow *window)
{
    const QSize min = window->minimumSize();
    return min.width() > 1 && min.height() > 1 ? min : QSize(400, 600);
}

} // namespace

// The application as a person uses it with a mouse and a keyboard at the window's real sizes:
// the main road from sign-in to the home screen and its drawer, typed by keys and pressed by the
// mouse, at the default and at the narrowest size, and the input a person can throw at it.
class TstDesktopInput : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    QSize m_defaultSize;

    router::Router *router() const { return m_app.router(); }
    bool settled(const QString &screen) { return m_app.settledScreen(screen); }

    void goTo(const QString &location, const QString &screen)
    {
        router()->go(location);
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), location, 15000);
        QVERIFY2(settled(screen), qPrintable(m_app.error()));
    }

    QQuickItem *inputOf(const QString &field) const
    {
        QQuickItem *f = m_app.item(field);
        return f ? AppWindowFixture::findVisible(f, QStringLiteral("input")) : nullptr;
    }

    QObject *popupOf(const QString &screen, const QString &name) const
    {
        QQuickItem *owner = m_app.item(screen);
        const auto all = owner ? owner->findChildren<QObject *>() : QList<QObject *>();
        for (QObject *o : all) {
            if (o->objectName() == name)
                return o;
        }
        return nullptr;
    }

    void checkLayout(const QString &where) { QVERIFY2(m_app.checkLayout(where), qPrintable(m_app.error())); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        m_defaultSize = m_app.window()->size();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        m_app.signOut();
        m_app.server()->clearFaults();
        m_app.clearSnackBars();
        QVERIFY2(m_app.resizeWindow(m_defaultSize), qPrintable(m_app.error()));
    }

    // Sign-in typed by keys, submitted with Return, the home screen and its drawer: laid out
    // and reachable at both sizes, with screenshots of each.
    void signInToHomeAndDrawer_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::newRow("default size") << false;
        QTest::newRow("narrow") << true;
    }
    void signInToHomeAndDrawer()
    {
        QFETCH(bool, narrow);
        const QSize size = narrow ? narrowSize(m_app.window()) : m_defaultSize;
        const QString suffix = narrow ? QStringLiteral("narrow") : QStringLiteral("default");
        QVERIFY2(m_app.resizeWindow(size), qPrintable(m_app.error()));
        goTo(QStringLiteral("/auth"), QStringLiteral("emailAuthScreen"));

        QVERIFY2(m_app.type(QStringLiteral("emailField"), kEmail), qPrintable(m_app.error()));
        QCOMPARE(inputOf(QStringLiteral("emailField"))->property("text").toString(), kEmail);
        // Return in the e-mail field moves on to the password.
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(inputOf(QStringLiteral("passwordField"))->hasActiveFocus());
        m_app.typeText(kPassword);
        QCOMPARE(inputOf(QStringLiteral("passwordField"))->property("text").toString(), kPassword);
        checkLayout(QStringLiteral("emailAuthScreen typed"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("sign-in-typed-") + suffix).isEmpty());

        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 15000);
        QVERIFY2(settled(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("home-") + suffix).isEmpty());

        QVERIFY2(m_app.click(QStringLiteral("homeMenuButton")), qPrintable(m_app.error()));
        QObject *drawer = popupOf(QStringLiteral("homeScreen"), QStringLiteral("homeDrawer"));
        QVERIFY(drawer);
        QTRY_VERIFY(drawer->property("opened").toBool());
        checkLayout(QStringLiteral("homeDrawer"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("home-drawer-") + suffix).isEmpty());
        // Escape closes it, as a desktop expects.
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!drawer->property("visible").toBool());
        checkLayout(QStringLiteral("homeScreen after the drawer"));
    }

    // Every screen built so far, signed out and signed in, at the default and the narrowest
    // size: laid out, inside the window, nothing covered.
    void everyScreenAtBothSizes_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("press"); // a control pressed first (a mode of the screen)
        QTest::addColumn<bool>("narrow");
        const struct {
            bool signedIn;
            const char *location, *screen, *press;
        } rows[] = {
            {false, "/auth", "emailAuthScreen", ""},
            {false, "/auth", "emailAuthScreen", "signUpToggle"},
            {false, "/auth", "emailAuthScreen", "linkToggle"},
            {false, "/otp", "otpScreen", ""},
            {false, "/auth/check-email", "emailLinkPendingScreen", ""},
            {true, "/home", "homeScreen", ""},
            {true, "/news", "newsListScreen", ""},
            {true, "/news/1", "newsDetailScreen", ""},
            {true, "/settings", "settingsScreen", ""},
            {true, "/settings", "settingsScreen", "settingsRowTheme"},
            {true, "/about", "aboutAppScreen", ""},
        };
        for (const auto &r : rows) {
            for (const bool narrow : {false, true}) {
                QTest::addRow("%s%s%s, %s", r.location, *r.press ? " after " : "", r.press,
                              narrow ? "narrow" : "default size")
                    << r.signedIn << QString::fromLatin1(r.location) << QString::fromLatin1(r.screen)
                    << QString::fromLatin1(r.press) << narrow;
            }
        }
    }
    void everyScreenAtBothSizes()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, screen);
        QFETCH(QString, press);
        QFETCH(bool, narrow);
        if (signedIn)
            QVERIFY2(m_app.signIn(kEmail, kPassword), qPrintable(m_app.error()));
        // From another page, so that the screen is built anew at its size.
        goTo(signedIn ? QStringLiteral("/home") : QStringLiteral("/otp"),
             signedIn ? QStringLiteral("homeScreen") : QStringLiteral("otpScreen"));
        QVERIFY2(m_app.resizeWindow(narrow ? narrowSize(m_app.window()) : m_defaultSize), qPrintable(m_app.error()));
        if (router()->location() != location)
            goTo(location, screen);
        else
            QVERIFY2(settled(screen), qPrintable(m_app.error()));
        if (!press.isEmpty()) {
            QVERIFY2(m_app.click(press), qPrintable(m_app.error()));
            QVERIFY2(settled(screen), qPrintable(m_app.error()));
        }
    }

    // 10,000 typed characters stay in the field, which keeps its size and stays in the window;
    // pasted line breaks do not break a one-line field. The text comes as key events of 100
    // characters each, as a fast typist's or an input method's bursts do: one event a character
    // lays the growing line out 10,000 times, minutes on a busy machine, and shows nothing more.
    void longTextAndPastedLineBreaks()
    {
        goTo(QStringLiteral("/auth"), QStringLiteral("emailAuthScreen"));
        QQuickItem *field = m_app.item(QStringLiteral("emailField"));
        QVERIFY(field);
        const QSizeF before = field->size();
        QVERIFY2(m_app.type(QStringLiteral("emailField"), QString()), qPrintable(m_app.error()));
        const QString burst(100, QLatin1Char('a'));
        for (int i = 0; i < 100; ++i)
            QTest::sendKeyEvent(QTest::Click, m_app.window(), Qt::Key_A, burst, Qt::NoModifier);
        QCOMPARE(inputOf(QStringLiteral("emailField"))->property("text").toString().size(), 10000);
        QCOMPARE(field->size(), before);
        checkLayout(QStringLiteral("emailAuthScreen with 10,000 characters"));

        QGuiApplication::clipboard()->setText(QStringLiteral("first line\nsecond\r\nthird"));
        QVERIFY2(m_app.type(QStringLiteral("passwordField"), QString()), qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_V, Qt::ControlModifier);
        const QString pasted = inputOf(QStringLiteral("passwordField"))->property("text").toString();
        QVERIFY2(!pasted.isEmpty(), "nothing was pasted");
        QCOMPARE(pasted, QStringLiteral("first line second third"));
        QCOMPARE(field->size(), before);
        checkLayout(QStringLiteral("emailAuthScreen after a paste"));
    }

    // Keys and clicks while a sign-in runs send nothing more; the sign-in ends at home.
    void keysWhileBusySendOneSignIn()
    {
        goTo(QStringLiteral("/auth"), QStringLiteral("emailAuthScreen"));
        // The screen is the one the paste left its text in: the password starts empty.
        QVERIFY2(m_app.type(QStringLiteral("passwordField"), QString()), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(QStringLiteral("emailField"), kEmail), qPrintable(m_app.error()));
        // Tab moves on to the password, as on any desktop form.
        m_app.keyClick(Qt::Key_Tab);
        QTRY_VERIFY(inputOf(QStringLiteral("passwordField"))->hasActiveFocus());
        m_app.keyClick(Qt::Key_A, Qt::ControlModifier);
        m_app.typeText(kPassword);
        standin::Fault slow;
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/supabase/auth/v1/token");
        slow.delay = std::chrono::milliseconds(1500);
        m_app.server()->setFault(slow);
        m_app.server()->clearRequests();

        QQuickItem *password = inputOf(QStringLiteral("passwordField"));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("mainButtonProgress")));
        for (int i = 0; i < 5; ++i) {
            m_app.keyClick(Qt::Key_Return);
            m_app.typeText(QStringLiteral("x"));
            QQuickItem *button = m_app.item(QStringLiteral("mainButton"));
            QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier,
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        }
        QCOMPARE(password->property("text").toString(), kPassword);
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 15000);
        QCOMPARE(m_app.server()->requests("POST", QStringLiteral("/supabase/auth/v1/token")).size(), 1);
    }

    // A sheet open while the window is made as small as it goes stays inside the window and
    // reachable; Escape closes it.
    void sheetWhileResizedToTheMinimum()
    {
        QVERIFY2(m_app.signIn(kEmail, kPassword), qPrintable(m_app.error()));
        goTo(QStringLiteral("/news"), QStringLiteral("newsListScreen"));
        QVERIFY2(m_app.click(QStringLiteral("newsChipAuthor")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsAuthorOption_0")));
        QVERIFY2(m_app.resizeWindow(narrowSize(m_app.window())), qPrintable(m_app.error()));
        checkLayout(QStringLiteral("author sheet at the minimum size"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news-author-sheet-narrow")).isEmpty());
        QVERIFY2(m_app.resizeWindow(m_defaultSize), qPrintable(m_app.error()));
        checkLayout(QStringLiteral("author sheet at the default size"));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("newsAuthorOption_0")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("newsListScreen")), qPrintable(m_app.error()));
    }
};

VERTA_TEST_CLASS(TstDesktopInput)
#include "tst_desktop_input.moc"
