/*
 * Builds the client side of the app anew around one long-lived loopback server, so tests share a
 * process but no state. start() has to run first, then resetAll() before services(),
 * preferencesPath() or signIn() are used. Members sign in through the same process-wide client the
 * app code uses, while row() and updateRow() go straight to the server's tables. A failed check in
 * here leaves only the helper it stands in, and the calling test runs on.
 */
#include "platform/securestorage/secure_store.h"
#include "profile_fixture.h"

#include "await_task.h"
#include "backend_client.h"
#include "app/app_services.h"
#include "features/profile/data/locale_profile_sync.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "in_memory_secure_store.h"

#include <QLocale>
#include <QtTest>

namespace verta::testing {

namespace {
QString emailOf(const QString &memberId)
{
    static const QHash<QString, QString> emails{
        {kAlexey, QStringLiteral("alexey.smirnov@example.com")},
        {kMaria, QStringLiteral("maria.ivanova@example.com")},
        {kDmitry, QStringLiteral("dmitry.kuznetsov@example.com")},
        {QStringLiteral("5e0c1a00-0000-4000-8000-000000000004"), QStringLiteral("ekaterina.popova@example.com")},
        {kSergey, QStringLiteral("sergey.volkov@example.com")}};
    return emails.value(memberId);
}
} // namespace

void ProfileStandin::start(QObject *owner)
{
    m_server = new standin::StandinServer(owner);
    // Zero counts as failure, and then m_rest and m_storage stay null.
    QVERIFY(m_server->listen(0) != 0);
    m_rest = standin::RestModule::of(m_server);
    m_storage = standin::StorageModule::of(m_server);
    QVERIFY(m_rest && m_storage);
}

void ProfileStandin::resetAll(std::vector<state::Override> overrides)
{
    m_server->reset();
    // preferencesPath() reads m_dir, so this comes before the store is made. The assignment also
    // deletes the previous test's directory.
    m_dir = std::make_unique<QTemporaryDir>();
    // Without this, the assignment below would construct the new services while the old ones were
    // still alive.
    m_services.reset();
    auto preferences = std::make_shared<prefs::PreferenceStore>(preferencesPath());
    app::AppServices::Options options;
    options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
    options.preferences = preferences;
    options.systemLocale = [] { return QLocale(QLocale::German); };
    options.overrides = std::move(overrides);
    m_services = std::make_unique<app::AppServices>(std::move(options));
    m_services->locale().initialize();
    profile::forgetLocaleSyncUser();
    // The client outlives the services, so it is replaced separately; the new empty session
    // storage is what leaves the test signed out.
    testing::dropClient();
    testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
                           std::make_shared<supabase::MemorySessionStorage>());
}

void ProfileStandin::endHungReads()
{
    m_server->releaseHungRequests();
    // The client sees its connections end on the next turns of the event loop.
    QTest::qWait(50);
}

void ProfileStandin::signIn(const QString &memberId)
{
    const auto answer =
        await(testing::backendClient().auth().signInWithPassword(emailOf(memberId), QStringLiteral("demo12345")));
    QVERIFY(answer.session);
    // Guards the table in emailOf() against drifting from the server's demo accounts.
    QCOMPARE(testing::backendClient().currentUser()->id, memberId);
    // Drops the sign-in's own traffic, so counts such as profileWrites() start after it.
    m_server->clearRequests();
}

void ProfileStandin::signOut()
{
    await(testing::backendClient().setSession(std::nullopt, supabase::AuthChangeEvent::SignedOut));
}

QJsonObject ProfileStandin::row(const QString &id) const
{
    for (const QJsonValue &r : m_rest->rows(QStringLiteral("profiles")))
        if (r.toObject().value(QStringLiteral("id")).toString() == id)
            return r.toObject();
    return {};
}

void ProfileStandin::updateRow(const QString &id, const QJsonObject &values) const
{
    m_rest->updateRows(
        QStringLiteral("profiles"),
        [id](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == id; }, values);
}

int ProfileStandin::profileWrites() const
{
    return int(m_server->requests("POST", QStringLiteral("/supabase/rest/v1/profiles")).size()
               + m_server->requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles")).size());
}

standin::Fault profilesFault(QByteArray method)
{
    standin::Fault f;
    f.method = std::move(method);
    f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
    return f;
}

} // namespace verta::testing
