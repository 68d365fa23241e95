#pragma once

#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace verta::prefs {

// The installation's preference store. The composition root provides the one it opened; a
// container without one opens the installation's file (PreferenceStore::defaultFilePath()).
extern const state::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

// The same store for code that waits for it: opened once, at the first read, and shared by every
// reader for the life of the container; a failure to open it is the provider's error state.
extern const state::FutureProvider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider;

// The store for a provider's build: watches sharedPreferencesProvider and waits for it.
QCoro::Task<std::shared_ptr<PreferenceStore>> watchSharedPreferences(state::Ref ref);

} // namespace verta::prefs
