#include "core/network/network_providers.h"

#include "platform/appinfo/build_settings_provider.h"
#include "platform/state/app_container.h"

#include "config/build_settings.h"
#include "core/config/site_api_base_url.h"

#include <QObject>

namespace verta::network {

const state::Provider<config::DirectusConfig> directusConfigProvider{
    QStringLiteral("directusConfigProvider"),
    [](state::Ref ref) { return config::DirectusConfig::fromSettings(ref.watch(appinfo::buildSettingsProvider)); }};

const state::Provider<std::shared_ptr<DirectusClient>> directusClientProvider{
    QStringLiteral("directusClientProvider"),
    [](state::Ref ref) { return std::make_shared<DirectusClient>(ref.watch(directusConfigProvider)); }};

const state::Provider<QString> siteApiBaseUrlProvider{
    QStringLiteral("siteApiBaseUrlProvider"),
    [](state::Ref ref) { return config::siteApiBaseUrlFrom(ref.watch(appinfo::buildSettingsProvider)); }};

const state::StateProvider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider{
    QStringLiteral("connectivitySourceProvider"), [](state::Ref) { return std::shared_ptr<ConnectivitySource>(); }};

const state::Provider<std::shared_ptr<ConnectivitySource>> systemConnectivitySourceProvider{
    QStringLiteral("systemConnectivitySourceProvider"),
    [](state::Ref) -> std::shared_ptr<ConnectivitySource> { return std::make_shared<SystemConnectivitySource>(); }};

namespace {

// The source of the container's connectivitySourceProvider, else its system source.
std::shared_ptr<ConnectivitySource> sourceInEffect(state::ProviderContainer &container,
                                                   const std::shared_ptr<ConnectivitySource> &set)
{
    return set ? set : container.read(systemConnectivitySourceProvider);
}

} // namespace

const state::Provider<std::shared_ptr<Connectivity>> connectivityProvider{
    QStringLiteral("connectivityProvider"), [](state::Ref ref) {
        state::ProviderContainer *container = &ref.container();
        // The connection is the process's: a container without a source of its own shares the
        // application container's store.
        state::ProviderContainer &application = app::appContainer();
        if (container != &application && !ref.read(connectivitySourceProvider))
            return application.read(connectivityProvider);
        auto store = std::make_shared<Connectivity>(sourceInEffect(*container, ref.read(connectivitySourceProvider)));
        // A source set later (a test's) replaces the one in effect on the same store: the screens
        // that took the store keep following it.
        ref.listen(connectivitySourceProvider, [container, weak = std::weak_ptr<Connectivity>(store)](
                                                   const std::shared_ptr<ConnectivitySource> &set) {
            if (const std::shared_ptr<Connectivity> live = weak.lock())
                live->setSource(sourceInEffect(*container, set));
        });
        return store;
    }};

ConnectivitySource &connectivitySource()
{
    return app::appContainer().read(connectivityProvider)->source();
}

const state::StreamProvider<ConnectivityReport> connectivityListProvider{
    QStringLiteral("connectivityListProvider"),
    [](state::Ref ref, state::StreamSink<ConnectivityReport> sink) {
        const std::shared_ptr<Connectivity> store = ref.read(connectivityProvider);
        // A new watcher starts from the report held now, not from nothing; the store holds back
        // one equal to the previous one.
        sink.add(store->report());
        const QMetaObject::Connection connection = QObject::connect(
            store.get(), &Connectivity::reportChanged, [sink](const ConnectivityReport &report) { sink.add(report); });
        ref.onDispose([connection] { QObject::disconnect(connection); });
    },
    state::Lifetime::AutoDispose};

} // namespace verta::network
