#include "core/network/network_providers.h"

#include "platform/appinfo/build_settings_provider.h"
#include "platform/state/app_container.h"

#include "config/build_settings.h"
#include "core/config/site_api_base_url.h"

#include <QObject>

namespace verta::network {

const state::Provider<config::DirectusConfig> directusConfigProvider{
    QStringLiteral("directusConfigProvider"), [](state::Ref) { return config::DirectusConfig::fromEnvironment(); }};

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

ConnectivitySource &connectivitySource()
{
    state::ProviderContainer &container = app::appContainer();
    if (const std::shared_ptr<ConnectivitySource> source = container.read(connectivitySourceProvider))
        return *source;
    return *container.read(systemConnectivitySourceProvider);
}

const state::StreamProvider<ConnectivityReport> connectivityListProvider{
    QStringLiteral("connectivityListProvider"),
    [](state::Ref ref, state::StreamSink<ConnectivityReport> sink) {
        ConnectivitySource &source = connectivitySource();
        // A new watcher starts from the report the source holds now, not from nothing: a screen
        // opened while the device is already offline knows it at once. Later reports follow; the
        // source already holds back one equal to the previous one.
        sink.add(source.lastReport());
        const QMetaObject::Connection connection = QObject::connect(
            &source, &ConnectivitySource::changed, [sink](const ConnectivityReport &report) { sink.add(report); });
        ref.onDispose([connection] { QObject::disconnect(connection); });
    },
    state::Lifetime::AutoDispose};

} // namespace verta::network
