/*
 * Offers one preference store in two forms: a plain provider that builds it over the default file,
 * and a future provider that reads the first and turns a null store into an error.
 */
#include "platform/prefs/shared_preferences_provider.h"

#include "platform/errors/errors.h"

namespace verta::prefs {

namespace {
QCoro::Task<std::shared_ptr<PreferenceStore>> openPreferenceStore(state::Ref ref)
{
    std::shared_ptr<PreferenceStore> store = ref.read(preferenceStoreProvider);
    // A container can be given a null store; throwing inside the coroutine leaves the failure in
    // the task, so waiting code never receives a null pointer.
    if (!store)
        throw AppException(QStringLiteral("Хранилище настроек недоступно"));
    co_return store;
}
} // namespace

const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider{
    QStringLiteral("preferenceStoreProvider"),
    [](state::Ref) { return std::make_shared<PreferenceStore>(PreferenceStore::defaultFilePath()); }};

const state::FutureProvider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider{
    QStringLiteral("sharedPreferencesProvider"), &openPreferenceStore, state::Lifetime::KeepAlive};

QCoro::Task<std::shared_ptr<PreferenceStore>> watchSharedPreferences(state::Ref ref)
{
    auto opening = ref.watchFuture(sharedPreferencesProvider);
    co_return co_await std::move(opening);
}

} // namespace verta::prefs
