/*
 * Turns the Supabase session into a stream of member ids and hangs the favourites state on it.
 * followMember feeds that stream from the client's auth signal, and both the favourite ids and the
 * "only mine" filter watch it, so a change of member rebuilds them without a call from outside.
 * The ids are read with the access token of the moment through the shared favourites client.
 */
#include "features/favorites/data/favorites_providers.h"

#include "core/config/brakmoor_portal_config.h"
#include "core/network/network_providers.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QObject>

namespace verta::favorites {

namespace {

// No session gives an empty id, so signing out reaches the stream as an ordinary change of value.
QString memberOf(const supabase::AuthState &state)
{
    return state.session ? state.session->user.id : QString();
}

QString currentAccessToken(const supabase::SupabaseClient *client)
{
    if (!client)
        return QString();
    const supabase::AuthState state = client->lastAuthState();
    return state.session ? state.session->accessToken.trimmed() : QString();
}

// The first value is sent before the signal is connected, so listeners need not wait for an auth
// event. Without a client one empty id is sent and nothing is connected.
void followMember(state::Ref ref, state::StreamSink<QString> sink)
{
    const std::shared_ptr<supabase::SupabaseClient> backend = ref.read(supabase::supabaseClientProvider);
    if (!backend) {
        sink.add(QString());
        return;
    }
    supabase::SupabaseClient &client = *backend;
    // Shared with the slot below, which compares each new id with it: for the ids A, A, B, B after
    // a start with A, only one B is passed on.
    auto member = std::make_shared<QString>(memberOf(client.lastAuthState()));
    sink.add(*member);
    auto *context = new QObject(&client);
    QObject::connect(&client, &supabase::SupabaseClient::authStateChanged, context,
                     [member, sink](const supabase::AuthState &state) {
                         const QString now = memberOf(state);
                         if (now == *member)
                             return;
                         *member = now;
                         sink.add(now);
                     });
    // The context is a child of the client and dies with it. The QPointer is null by then, so
    // disposing later deletes nothing twice; disposing earlier deletes the context and thereby
    // ends the connection.
    QPointer<QObject> guard(context);
    ref.onDispose([guard] { delete guard.data(); });
}

QCoro::Task<QSet<QString>> buildFavoriteIds(state::Ref ref)
{
    ref.watch(favoritesMemberIdProvider); // read again for every new member
    // Read, not watched: a renewed token for the same member causes no second request.
    const QString token = currentAccessToken(ref.read(supabase::supabaseClientProvider).get());
    if (token.isEmpty())
        co_return QSet<QString>();
    const std::shared_ptr<const UserFavoritesApiClient> client = ref.watch(userFavoritesApiClientProvider);
    auto reading = client->loadFavoriteIds(token);
    QSet<QString> ids = co_await std::move(reading);
    co_return ids;
}

} // namespace

const state::StreamProvider<QString> favoritesMemberIdProvider{QStringLiteral("favoritesMemberIdProvider"),
                                                               &followMember, state::Lifetime::KeepAlive};

const state::Provider<std::shared_ptr<const UserFavoritesApiClient>> userFavoritesApiClientProvider{
    QStringLiteral("userFavoritesApiClientProvider"), [](state::Ref ref) {
        QString base = ref.watch(network::siteApiBaseUrlProvider);
        if (base.isEmpty())
            base = config::BrakmoorPortalConfig::baseUrl();
        return std::make_shared<const UserFavoritesApiClient>(base);
    }};

const state::FutureProvider<QSet<QString>> eventFavoriteIdsProvider{QStringLiteral("eventFavoriteIdsProvider"),
                                                                    &buildFavoriteIds, state::Lifetime::KeepAlive};

const state::StateProvider<bool> showOnlyMyFavoriteEventsProvider{QStringLiteral("showOnlyMyFavoriteEventsProvider"),
                                                                  [](state::Ref ref) {
                                                                      // The value is not used; watching it is what resets
                                                                      // the filter to false when the member changes.
                                                                      ref.watch(favoritesMemberIdProvider);
                                                                      return false;
                                                                  }};

} // namespace verta::favorites
