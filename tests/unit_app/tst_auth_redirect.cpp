/*
 * Drives a real router through sign-in, token refresh and sign-out and checks the page after each
 * step. A session set on the client makes the notifier emit, the environment passes that on, and
 * the router judges its current page again. The steps build on each other, since each starts from
 * the page and session the one before left.
 */
#include <QtTest>

#include "app/router/auth_router_notifier.h"
#include "app/router/router_environment.h"
#include "app/router/verta_router.h"
#include "platform/router/navigation_router.h"
#include "platform/supabase/supabase_client.h"
#include "test_registry.h"

using namespace verta;

namespace {
// Token and user id are the only fields filled in.
supabase::Session sessionFor(const QString &userId)
{
    supabase::Session s;
    s.accessToken = QStringLiteral("token");
    s.user.id = userId;
    return s;
}
} // namespace

// The redirect follows the hosted back end's sign-in state through the notifier.
class TstAuthRedirect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInAndOutReevaluateTheCurrentPage()
    {
        supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9/supabase"), QStringLiteral("anon"), {},
                                        std::make_shared<supabase::MemorySessionStorage>());
        // The last condition reads the client's session at each call, so the client must outlive
        // the environment.
        app::FunctionRouterEnvironment env([] { return true; }, [] { return true; },
                                           [&client] { return client.currentSession().has_value(); });
        app::AuthRouterNotifier notifier(client);
        connect(&notifier, &app::AuthRouterNotifier::changed, &env, &app::FunctionRouterEnvironment::notifyChanged);
        auto r = app::VertaRouter::create(&env, QString());

        // Signed out, /news is turned away to /auth, while /otp stays open and keeps its query.
        r->go(QStringLiteral("/news"));
        QCOMPARE(r->location(), QStringLiteral("/auth"));
        r->go(QStringLiteral("/otp?email=a%40b.kz"));
        QCOMPARE(r->location(), QStringLiteral("/otp?email=a%40b.kz"));

        QCoro::waitFor(client.setSession(sessionFor(QStringLiteral("u1")), supabase::AuthChangeEvent::SignedIn));
        // Retried because the move may need a turn of the event loop.
        QTRY_COMPARE(r->location(), QStringLiteral("/home"));

        r->go(QStringLiteral("/settings"));
        QCOMPARE(r->location(), QStringLiteral("/settings"));
        // A refreshed token must not throw the member back to /home.
        QCoro::waitFor(client.setSession(sessionFor(QStringLiteral("u1")), supabase::AuthChangeEvent::TokenRefreshed));
        QCOMPARE(r->location(), QStringLiteral("/settings"));

        QCoro::waitFor(client.setSession(std::nullopt, supabase::AuthChangeEvent::SignedOut));
        QTRY_COMPARE(r->location(), QStringLiteral("/auth"));

        // After dispose the notifier no longer follows the client.
        notifier.dispose();
        // Attached after dispose(), so it counts only what the next sign-in would cause.
        QSignalSpy spy(&notifier, &app::AuthRouterNotifier::changed);
        QCoro::waitFor(client.setSession(sessionFor(QStringLiteral("u1")), supabase::AuthChangeEvent::SignedIn));
        QCOMPARE(spy.count(), 0);
    }
};

VERTA_TEST_CLASS(TstAuthRedirect)
#include "tst_auth_redirect.moc"
