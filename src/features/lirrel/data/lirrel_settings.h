#pragma once

#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/lirrel/domain/lirrel_notify_settings.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace verta::lirrel {

// The Lirrel settings in the device's preference store. The store is the installation's shared
// file, so the background entry, which opens its own PreferenceStore over the same file, reads
// what the application wrote. Failures of the store (AppException on a write) reach the caller.
QCoro::Task<LirrelNotifySettings> loadLirrelNotifySettings(std::shared_ptr<prefs::PreferenceStore> store);
// Writes the five keys, in field order, each as its member's name.
QCoro::Task<void> saveLirrelNotifySettings(std::shared_ptr<prefs::PreferenceStore> store,
                                           LirrelNotifySettings settings);
QCoro::Task<LirrelDisplayNameMode> loadLirrelDisplayNameMode(std::shared_ptr<prefs::PreferenceStore> store);
QCoro::Task<void> saveLirrelDisplayNameMode(std::shared_ptr<prefs::PreferenceStore> store, LirrelDisplayNameMode mode);

// The notification settings for the screens. With the store open (as it is once the application
// has launched) the first state is the stored settings; otherwise the defaults, which the stored
// ones replace once the store has been read, unless update() changed the state first: a change
// made while the first load runs is kept, and that load's result dropped. update() sets
// the state at once and then writes the store. A failed first load leaves the defaults.
class LirrelNotifySettingsNotifier : public state::Notifier<LirrelNotifySettings> {
public:
    QCoro::Task<void> update(LirrelNotifySettings settings);
    // Completes when the first load has ended (tests and screens that must not show defaults).
    bool loaded() const { return m_loaded; }

protected:
    LirrelNotifySettings build() override;

private:
    static QCoro::Task<void> load(std::shared_ptr<LirrelNotifySettingsNotifier> self);
    bool m_changed = false;
    bool m_loaded = false;
};

// The display-name mode, with the same first load and the same rule for an early change.
// setMode() with the current mode does nothing; another mode is set at once, then stored. The
// channel list watches this provider, so its direct chats are titled anew in the new mode.
class LirrelDisplayNameModeNotifier : public state::Notifier<LirrelDisplayNameMode> {
public:
    QCoro::Task<void> setMode(LirrelDisplayNameMode mode);
    bool loaded() const { return m_loaded; }

protected:
    LirrelDisplayNameMode build() override;

private:
    static QCoro::Task<void> load(std::shared_ptr<LirrelDisplayNameModeNotifier> self);
    bool m_changed = false;
    bool m_loaded = false;
};

// Both kept alive for the life of the container; they read and write the store of
// prefs::sharedPreferencesProvider.
extern const state::NotifierProvider<LirrelNotifySettingsNotifier> lirrelNotifySettingsProvider;
extern const state::NotifierProvider<LirrelDisplayNameModeNotifier> lirrelDisplayNameModeProvider;

} // namespace verta::lirrel
