#pragma once

#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace verta::prefs {

// The installation's preference store for code inside the state container. Opened once, at the
// first read, and shared by every reader for the life of the container; a failure to open it is
// the provider's error state. Process-wide services outside the container open the same store
// through PreferenceStore::instance().
extern const state::FutureProvider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider;

// The store for a provider's build: watches sharedPreferencesProvider and waits for it.
QCoro::Task<std::shared_ptr<PreferenceStore>> watchSharedPreferences(state::Ref ref);

} // namespace verta::prefs
