#include "features/lirrel/data/lirrel_settings.h"

#include "features/lirrel/lirrel_logging.h"
#include "platform/errors/errors.h"
#include "platform/prefs/shared_preferences_provider.h"

#include <array>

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

// ---- the settings of the run -------------------------------------------------------------------

namespace {

// The mode of `Mode` whose stored name is exactly `name`, or none.
template<class Mode, std::size_t N>
std::optional<Mode> modeNamed(const QString &name, const std::array<Mode, N> &modes)
{
    for (Mode m : modes)
        if (modeName(m) == name)
            return m;
    return std::nullopt;
}

const std::array<LirrelChatListNotifyMode, 3> kChatList{LirrelChatListNotifyMode::off, LirrelChatListNotifyMode::badge,
                                                        LirrelChatListNotifyMode::badgeAndPush};
const std::array<LirrelChatMessageNotifyMode, 3> kChatMessage{
    LirrelChatMessageNotifyMode::off, LirrelChatMessageNotifyMode::notInChat, LirrelChatMessageNotifyMode::always};
const std::array<LirrelIncomingCallNotifyMode, 3> kIncomingCall{
    LirrelIncomingCallNotifyMode::off, LirrelIncomingCallNotifyMode::ring, LirrelIncomingCallNotifyMode::notifyOnly};
const std::array<LirrelMeetingInviteNotifyMode, 3> kMeetingInvite{
    LirrelMeetingInviteNotifyMode::off, LirrelMeetingInviteNotifyMode::inApp, LirrelMeetingInviteNotifyMode::push};

} // namespace

LirrelSettings::LirrelSettings(std::shared_ptr<prefs::PreferenceStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    if (!m_store)
        return; // the defaults, and nowhere to write
    m_notify.chatList = chatListModeFromName(m_store->getString(LirrelNotifyKeys::chatList));
    m_notify.chatMessage = chatMessageModeFromName(m_store->getString(LirrelNotifyKeys::chatMessage));
    m_notify.incomingAudio = incomingCallModeFromName(m_store->getString(LirrelNotifyKeys::incomingAudio));
    m_notify.incomingVideo = incomingCallModeFromName(m_store->getString(LirrelNotifyKeys::incomingVideo));
    m_notify.meetingInvite = meetingInviteModeFromName(m_store->getString(LirrelNotifyKeys::meetingInvite));
    m_displayName = LirrelDisplayNameModeStorage::fromStorage(m_store->getString(kLirrelDisplayNameModeKey));
}

LirrelSettings::~LirrelSettings() = default;

QString LirrelSettings::displayName() const
{
    return m_displayName == LirrelDisplayNameMode::nickname ? QStringLiteral("nickname") : QStringLiteral("fullName");
}

void LirrelSettings::write(const QString &key, const QString &value)
{
    if (!m_store)
        return;
    try {
        m_store->setString(key, value);
    } catch (...) {
        qCWarning(lcLirrel).noquote() << QStringLiteral("settings not saved: ") + errorText(std::current_exception());
    }
}

void LirrelSettings::setChatListMode(LirrelChatListNotifyMode mode)
{
    if (mode == m_notify.chatList)
        return;
    m_notify.chatList = mode;
    Q_EMIT chatListChanged();
    write(LirrelNotifyKeys::chatList, modeName(mode));
}

void LirrelSettings::setChatMessageMode(LirrelChatMessageNotifyMode mode)
{
    if (mode == m_notify.chatMessage)
        return;
    m_notify.chatMessage = mode;
    Q_EMIT chatMessageChanged();
    write(LirrelNotifyKeys::chatMessage, modeName(mode));
}

void LirrelSettings::setIncomingAudioMode(LirrelIncomingCallNotifyMode mode)
{
    if (mode == m_notify.incomingAudio)
        return;
    m_notify.incomingAudio = mode;
    Q_EMIT incomingAudioChanged();
    write(LirrelNotifyKeys::incomingAudio, modeName(mode));
}

void LirrelSettings::setIncomingVideoMode(LirrelIncomingCallNotifyMode mode)
{
    if (mode == m_notify.incomingVideo)
        return;
    m_notify.incomingVideo = mode;
    Q_EMIT incomingVideoChanged();
    write(LirrelNotifyKeys::incomingVideo, modeName(mode));
}

void LirrelSettings::setMeetingInviteMode(LirrelMeetingInviteNotifyMode mode)
{
    if (mode == m_notify.meetingInvite)
        return;
    m_notify.meetingInvite = mode;
    Q_EMIT meetingInviteChanged();
    write(LirrelNotifyKeys::meetingInvite, modeName(mode));
}

void LirrelSettings::setDisplayNameMode(LirrelDisplayNameMode mode)
{
    if (mode == m_displayName)
        return;
    m_displayName = mode;
    Q_EMIT displayNameModeChanged();
    write(kLirrelDisplayNameModeKey, LirrelDisplayNameModeStorage::toStorage(mode));
}

void LirrelSettings::setChatList(const QString &mode)
{
    if (const auto m = modeNamed(mode, kChatList))
        setChatListMode(*m);
}

void LirrelSettings::setChatMessage(const QString &mode)
{
    if (const auto m = modeNamed(mode, kChatMessage))
        setChatMessageMode(*m);
}

void LirrelSettings::setIncomingAudio(const QString &mode)
{
    if (const auto m = modeNamed(mode, kIncomingCall))
        setIncomingAudioMode(*m);
}

void LirrelSettings::setIncomingVideo(const QString &mode)
{
    if (const auto m = modeNamed(mode, kIncomingCall))
        setIncomingVideoMode(*m);
}

void LirrelSettings::setMeetingInvite(const QString &mode)
{
    if (const auto m = modeNamed(mode, kMeetingInvite))
        setMeetingInviteMode(*m);
}

void LirrelSettings::setDisplayName(const QString &mode)
{
    if (mode == u"fullName")
        setDisplayNameMode(LirrelDisplayNameMode::fullName);
    else if (mode == u"nickname")
        setDisplayNameMode(LirrelDisplayNameMode::nickname);
}

const state::Provider<std::shared_ptr<LirrelSettings>> lirrelDisplayNameModeProvider{
    QStringLiteral("lirrelDisplayNameModeProvider"),
    [](state::Ref ref) { return std::make_shared<LirrelSettings>(ref.read(prefs::preferenceStoreProvider)); }};
const state::Provider<std::shared_ptr<LirrelSettings>> lirrelNotifySettingsProvider{
    QStringLiteral("lirrelNotifySettingsProvider"),
    [](state::Ref ref) { return ref.watch(lirrelDisplayNameModeProvider); }};

} // namespace verta::lirrel
