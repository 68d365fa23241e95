#include "features/lirrel/data/lirrel_settings.h"

#include "platform/async/async_utils.h"
#include "platform/log/log.h"
#include "platform/prefs/shared_preferences_provider.h"

namespace verta::lirrel {

QCoro::Task<LirrelNotifySettings> loadLirrelNotifySettings(std::shared_ptr<prefs::PreferenceStore> store)
{
    LirrelNotifySettings s;
    s.chatList = chatListModeFromName(store->getString(LirrelNotifyKeys::chatList));
    s.chatMessage = chatMessageModeFromName(store->getString(LirrelNotifyKeys::chatMessage));
    s.incomingAudio = incomingCallModeFromName(store->getString(LirrelNotifyKeys::incomingAudio));
    s.incomingVideo = incomingCallModeFromName(store->getString(LirrelNotifyKeys::incomingVideo));
    s.meetingInvite = meetingInviteModeFromName(store->getString(LirrelNotifyKeys::meetingInvite));
    co_return s;
}

QCoro::Task<void> saveLirrelNotifySettings(std::shared_ptr<prefs::PreferenceStore> store, LirrelNotifySettings settings)
{
    store->setString(LirrelNotifyKeys::chatList, modeName(settings.chatList));
    store->setString(LirrelNotifyKeys::chatMessage, modeName(settings.chatMessage));
    store->setString(LirrelNotifyKeys::incomingAudio, modeName(settings.incomingAudio));
    store->setString(LirrelNotifyKeys::incomingVideo, modeName(settings.incomingVideo));
    store->setString(LirrelNotifyKeys::meetingInvite, modeName(settings.meetingInvite));
    co_return;
}

QCoro::Task<LirrelDisplayNameMode> loadLirrelDisplayNameMode(std::shared_ptr<prefs::PreferenceStore> store)
{
    co_return LirrelDisplayNameModeStorage::fromStorage(store->getString(kLirrelDisplayNameModeKey));
}

QCoro::Task<void> saveLirrelDisplayNameMode(std::shared_ptr<prefs::PreferenceStore> store, LirrelDisplayNameMode mode)
{
    store->setString(kLirrelDisplayNameModeKey, LirrelDisplayNameModeStorage::toStorage(mode));
    co_return;
}

// ---- notification settings ---------------------------------------------------------------------

LirrelNotifySettings LirrelNotifySettingsNotifier::build()
{
    auto self = std::static_pointer_cast<LirrelNotifySettingsNotifier>(shared_from_this());
    async::fireAndForget([self] { return load(self); });
    return LirrelNotifySettings{};
}

QCoro::Task<void> LirrelNotifySettingsNotifier::load(std::shared_ptr<LirrelNotifySettingsNotifier> self)
{
    try {
        auto opening = self->ref().readFuture(prefs::sharedPreferencesProvider);
        const auto store = co_await std::move(opening);
        auto reading = loadLirrelNotifySettings(store);
        const LirrelNotifySettings stored = co_await std::move(reading);
        if (!self->m_changed)
            self->setState(stored);
    } catch (...) {
        // The defaults stay.
    }
    self->m_loaded = true;
}

QCoro::Task<void> LirrelNotifySettingsNotifier::update(LirrelNotifySettings settings)
{
    auto self = shared_from_this();
    m_changed = true;
    setState(settings);
    auto opening = ref().readFuture(prefs::sharedPreferencesProvider);
    const auto store = co_await std::move(opening);
    auto saving = saveLirrelNotifySettings(store, settings);
    co_await std::move(saving);
}

// ---- display-name mode -------------------------------------------------------------------------

LirrelDisplayNameMode LirrelDisplayNameModeNotifier::build()
{
    auto self = std::static_pointer_cast<LirrelDisplayNameModeNotifier>(shared_from_this());
    async::fireAndForget([self] { return load(self); });
    return LirrelDisplayNameMode::fullName;
}

QCoro::Task<void> LirrelDisplayNameModeNotifier::load(std::shared_ptr<LirrelDisplayNameModeNotifier> self)
{
    try {
        auto opening = self->ref().readFuture(prefs::sharedPreferencesProvider);
        const auto store = co_await std::move(opening);
        auto reading = loadLirrelDisplayNameMode(store);
        const LirrelDisplayNameMode stored = co_await std::move(reading);
        if (!self->m_changed)
            self->setState(stored);
    } catch (...) {
    }
    self->m_loaded = true;
}

QCoro::Task<void> LirrelDisplayNameModeNotifier::setMode(LirrelDisplayNameMode mode)
{
    auto self = shared_from_this();
    if (mode == state())
        co_return;
    m_changed = true;
    setState(mode);
    auto opening = ref().readFuture(prefs::sharedPreferencesProvider);
    const auto store = co_await std::move(opening);
    auto saving = saveLirrelDisplayNameMode(store, mode);
    co_await std::move(saving);
}

const state::NotifierProvider<LirrelNotifySettingsNotifier> lirrelNotifySettingsProvider{
    QStringLiteral("lirrelNotifySettingsProvider")};
const state::NotifierProvider<LirrelDisplayNameModeNotifier> lirrelDisplayNameModeProvider{
    QStringLiteral("lirrelDisplayNameModeProvider")};

} // namespace verta::lirrel
