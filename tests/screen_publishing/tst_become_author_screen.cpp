#include <QtTest>

#include "app/app_services.h"
#include "core/config/brakmoor_portal_config.h"
#include "features/publishing/data/author_requests_repository.h"
#include "platform/router/navigation_router.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>

using namespace verta;
using namespace std::chrono_literals;
using testing::AppWindowFixture;

namespace {
const QString kMember = QStringLiteral("maria.ivanova@example.com"); // no author, publishing off
// The request's time-outs in this window: the application's own are 25 and 45 seconds.
const http::Timeouts kShort{2s, 1500ms, 0ms};
} // namespace

// The become-author request from the home screen's locked publishing tile, in the running
// application against a portal that holds the request: the member is told it failed once the
// time-out has run out, and may try again.
class TstBecomeAuthorScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    bool dialogShown() const { return m_app.item(QStringLiteral("routerStandardDialog")) != nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(
            m_app.start(QStringLiteral("ru"), {publishing::authorRequestsClientProvider.overrideWith([](state::Ref) {
                            return publishing::AuthorRequestsClient(config::BrakmoorPortalConfig::baseUrl(), kShort);
                        })}),
            qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kMember), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void heldRequestEndsWithItsFailure()
    {
        // The application's own client has time-outs.
        const http::Timeouts own =
            publishing::AuthorRequestsClient(QStringLiteral("http://portal.example")).http().options().timeouts;
        QCOMPARE(own.connect, std::chrono::milliseconds(25s));
        QCOMPARE(own.receive, std::chrono::milliseconds(45s));

        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        standin::Fault held;
        held.method = "POST";
        held.pathPrefix = QStringLiteral("/api/author-requests");
        held.hang = true;
        const QString fault = m_app.server()->setFault(held);
        m_app.clearSnackBars();
        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        click(QStringLiteral("routerDialogAction_1"));
        QTRY_COMPARE(m_app.server()->requests("POST", QStringLiteral("/api/author-requests")).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackBar(),
                                  QStringLiteral("Не удалось отправить заявку: Сервер не ответил вовремя. Проверьте "
                                                 "интернет и повторите."),
                                  15000);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("become_author_timed_out")).isEmpty());

        // The portal answers again: the next request goes through.
        m_app.server()->removeFault(fault);
        m_app.server()->releaseHungRequests();
        m_app.clearSnackBars();
        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        click(QStringLiteral("routerDialogAction_1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackBar(),
                                  QStringLiteral("Заявка отправлена. Ожидайте решения администратора."), 15000);
    }
};

VERTA_TEST_CLASS(TstBecomeAuthorScreen)
#include "tst_become_author_screen.moc"
