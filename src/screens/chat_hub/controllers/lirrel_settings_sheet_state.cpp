#include "screens/chat_hub/controllers/lirrel_settings_sheet_state.h"

#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/lirrel_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/state/app_container.h"

#include <array>

namespace verta::lirrel {

namespace {

// The mode of `Mode` whose stored name is `name`, or none.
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

void logFailure(std::exception_ptr error)
{
    log::line(lcLirrel(), QStringLiteral("[lirrel] settings not saved: ") + errorText(error));
}

} // namespace

LirrelSettingsSheetState::LirrelSettingsSheetState(QObject *parent)
    : LirrelSettingsSheetState(app::appContainer(), parent)
{
}

LirrelSettingsSheetState::LirrelSettingsSheetState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    m_subs.push_back(m_container.listen(
        lirrelDisplayNameModeProvider,
        [this](const LirrelDisplayNameMode &mode) {
            m_displayName = mode;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        lirrelNotifySettingsProvider,
        [this](const LirrelNotifySettings &settings) {
            m_settings = settings;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
}

LirrelSettingsSheetState::~LirrelSettingsSheetState() = default;

QString LirrelSettingsSheetState::displayName() const
{
    return m_displayName == LirrelDisplayNameMode::nickname ? QStringLiteral("nickname") : QStringLiteral("fullName");
}

QString LirrelSettingsSheetState::mode(Group group) const
{
    switch (group) {
    case Group::DisplayName: return displayName();
    case Group::ChatList: return chatList();
    case Group::ChatMessage: return chatMessage();
    case Group::IncomingAudio: return incomingAudio();
    case Group::IncomingVideo: return incomingVideo();
    case Group::MeetingInvite: return meetingInvite();
    }
    return QString();
}

void LirrelSettingsSheetState::choose(Group group, const QString &mode)
{
    if (group == Group::DisplayName) {
        std::optional<LirrelDisplayNameMode> chosen;
        if (mode == u"fullName")
            chosen = LirrelDisplayNameMode::fullName;
        else if (mode == u"nickname")
            chosen = LirrelDisplayNameMode::nickname;
        if (!chosen)
            return;
        const auto notifier = m_container.notifier(lirrelDisplayNameModeProvider);
        async::fireAndForget([notifier, m = *chosen] { return notifier->setMode(m); }, logFailure);
        return;
    }
    LirrelNotifySettings::Changes changes;
    switch (group) {
    case Group::ChatList: changes.chatList = modeNamed(mode, kChatList); break;
    case Group::ChatMessage: changes.chatMessage = modeNamed(mode, kChatMessage); break;
    case Group::IncomingAudio: changes.incomingAudio = modeNamed(mode, kIncomingCall); break;
    case Group::IncomingVideo: changes.incomingVideo = modeNamed(mode, kIncomingCall); break;
    case Group::MeetingInvite: changes.meetingInvite = modeNamed(mode, kMeetingInvite); break;
    case Group::DisplayName: break;
    }
    if (!changes.chatList && !changes.chatMessage && !changes.incomingAudio && !changes.incomingVideo
        && !changes.meetingInvite)
        return;
    const auto notifier = m_container.notifier(lirrelNotifySettingsProvider);
    const LirrelNotifySettings next = notifier->state().copyWith(changes);
    async::fireAndForget([notifier, next] { return notifier->update(next); }, logFailure);
}

} // namespace verta::lirrel
