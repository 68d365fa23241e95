/*
 * Passes the sheet's reads and choices straight to the LirrelSettings object taken from the
 * provider container and caches nothing. The object's change signals are joined into changed(), so
 * a choice made in choose(), or by another holder of the same settings, reaches the sheet through
 * that signal and not from choose() itself.
 */
#include "screens/chat_hub/controllers/lirrel_settings_sheet_state.h"

#include "platform/state/app_container.h"

namespace verta::lirrel {

LirrelSettingsSheetState::LirrelSettingsSheetState(QObject *parent)
    : LirrelSettingsSheetState(app::appContainer(), parent)
{
}

LirrelSettingsSheetState::LirrelSettingsSheetState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_settings(container.read(lirrelNotifySettingsProvider))
{
    // changed() is the NOTIFY signal of all the mode properties, so one changed setting
    // re-evaluates every binding. A setting missing from this list would leave its old value on
    // show.
    for (auto signal : {&LirrelSettings::displayNameModeChanged, &LirrelSettings::chatListChanged,
                        &LirrelSettings::chatMessageChanged, &LirrelSettings::incomingAudioChanged,
                        &LirrelSettings::incomingVideoChanged, &LirrelSettings::meetingInviteChanged})
        connect(m_settings.get(), signal, this, &LirrelSettingsSheetState::changed);
}

LirrelSettingsSheetState::~LirrelSettingsSheetState() = default;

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
    // Reached only for a number outside the enum; choose() ignores such a group in the same way.
    return QString();
}

void LirrelSettingsSheetState::choose(Group group, const QString &mode)
{
    switch (group) {
    case Group::DisplayName: m_settings->setDisplayName(mode); break;
    case Group::ChatList: m_settings->setChatList(mode); break;
    case Group::ChatMessage: m_settings->setChatMessage(mode); break;
    case Group::IncomingAudio: m_settings->setIncomingAudio(mode); break;
    case Group::IncomingVideo: m_settings->setIncomingVideo(mode); break;
    case Group::MeetingInvite: m_settings->setMeetingInvite(mode); break;
    }
}

} // namespace verta::lirrel
