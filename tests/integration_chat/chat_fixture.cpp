#include "chat_fixture.h"

#include "platform/appinfo/build_settings_provider.h"

#include "await_task.h"
#include "backend_client.h"
#include "config/build_settings.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"

#include <QtTest>

namespace verta::testing {

namespace {
// An id outside the table gives an empty address.
QString emailOf(const QString &memberId)
{
    static const QHash<QString, QString> emails{{kAlexey, QStringLiteral("alexey.smirnov@example.com")},
                                                {kMaria, QStringLiteral("maria.ivanova@example.com")},
                                                {kDmitry, QStringLiteral("dmitry.kuznetsov@example.com")},
                                                {kEkaterina, QStringLiteral("ekaterina.popova@example.com")},
                                                {kSergey, QStringLiteral("sergey.volkov@example.com")}};
    return emails.value(memberId);
}
} // namespace

void ChatStandin::start(QObject *owner)
{
    m_server = new standin::StandinServer(owner);
    // Port 0 takes any free port, so addresses are asked from the server afterwards.
    QVERIFY(m_server->listen(0) != 0);
    m_rest = standin::RestModule::of(m_server);
    m_chat = standin::ChatServiceModule::of(m_server);
    QVERIFY(m_rest && m_chat);
}

void ChatStandin::resetAll()
{
    m_server->reset();
    // Brings back procedures that a test has unregistered or replaced.
    standin::installChatBackend(*m_rest);
    // Replacing the directory deletes the previous test's file; preferencesPath() below already
    // points into the new one.
    m_dir = std::make_unique<QTemporaryDir>();
    auto preferences = std::make_shared<prefs::PreferenceStore>(preferencesPath());
    // A fresh application container over the fresh preference file and the stand-in's portal.
    config::BuildSettings settings = config::BuildSettings::compiled();
    settings.brakmoorWebBaseUrl = m_server->baseUrl();
    // The scope refers to the old container, so it must end before that container is replaced.
    m_scope.reset();
    m_container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{prefs::preferenceStoreProvider.overrideWithValue(preferences),
                                     appinfo::buildSettingsProvider.overrideWithValue(settings)});
    m_scope.emplace(*m_container);
    // The new client keeps its session in memory only, so no sign-in carries over.
    testing::dropClient();
    testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
                           std::make_shared<supabase::MemorySessionStorage>());
    m_server->clearRequests();
}

void ChatStandin::signIn(const QString &memberId)
{
    if (testing::backendClient().currentSession())
        signOut();
    const auto answer =
        await(testing::backendClient().auth().signInWithPassword(emailOf(memberId), QStringLiteral("demo12345")));
    // On failure this leaves only signIn(); the test is marked failed, but its method runs on.
    QVERIFY(answer.session);
    // Drops the sign-in's own requests, so a test counts only what it causes afterwards.
    m_server->clearRequests();
}

void ChatStandin::signOut()
{
    await(testing::backendClient().setSession(std::nullopt, supabase::AuthChangeEvent::SignedOut));
}

// An empty object means there is no such row, which is how tests see that a channel is gone.
QJsonObject ChatStandin::channelRow(const QString &id) const
{
    for (const QJsonValue &r : channelRows())
        if (r.toObject().value(QStringLiteral("id")).toString() == id)
            return r.toObject();
    return {};
}

bool ChatStandin::isMember(const QString &channelId, const QString &userId) const
{
    for (const QJsonValue &r : m_rest->rows(QStringLiteral("chat_channel_members"))) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("channel_id")).toString() == channelId
            && o.value(QStringLiteral("user_id")).toString() == userId)
            return true;
    }
    return false;
}

int ChatStandin::restRequests(const QByteArray &method, const QString &path) const
{
    // `path` is relative: "rpc/chat_list_my_channels" is looked up as
    // "/supabase/rest/v1/rpc/chat_list_my_channels".
    return int(m_server->requests(method, QStringLiteral("/supabase/rest/v1/") + path).size());
}

QString ChatStandin::accessToken() const
{
    const auto session = testing::backendClient().currentSession();
    return session ? session->accessToken : QString();
}

} // namespace verta::testing
