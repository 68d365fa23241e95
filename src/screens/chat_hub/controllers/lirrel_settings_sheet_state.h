#pragma once

#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/lirrel/domain/lirrel_notify_settings.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace verta::lirrel {

// The Lirrel settings sheet's view of the member's choices: the display-name mode and the five
// notification modes, each by its stored name ("fullName", "nickname", "badgeAndPush", ...), as
// the two settings notifiers hold them; every change of theirs shows at once. choose() writes one
// group's mode at once through its notifier (no save step): the display-name mode through
// setMode (the same mode does nothing), a notification mode as a copy of the current settings in
// which only that group changed. A name that is no mode of the group changes nothing. Holds no
// state of its own; a failed write is logged ("[lirrel] settings not saved: ...").
class LirrelSettingsSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString chatList READ chatList NOTIFY changed)
    Q_PROPERTY(QString chatMessage READ chatMessage NOTIFY changed)
    Q_PROPERTY(QString incomingAudio READ incomingAudio NOTIFY changed)
    Q_PROPERTY(QString incomingVideo READ incomingVideo NOTIFY changed)
    Q_PROPERTY(QString meetingInvite READ meetingInvite NOTIFY changed)

public:
    enum class Group { DisplayName, ChatList, ChatMessage, IncomingAudio, IncomingVideo, MeetingInvite };
    Q_ENUM(Group)

    explicit LirrelSettingsSheetState(QObject *parent = nullptr);
    explicit LirrelSettingsSheetState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~LirrelSettingsSheetState() override;

    QString displayName() const;
    QString chatList() const { return modeName(m_settings.chatList); }
    QString chatMessage() const { return modeName(m_settings.chatMessage); }
    QString incomingAudio() const { return modeName(m_settings.incomingAudio); }
    QString incomingVideo() const { return modeName(m_settings.incomingVideo); }
    QString meetingInvite() const { return modeName(m_settings.meetingInvite); }

    // The group's current mode name.
    Q_INVOKABLE QString mode(Group group) const;
    Q_INVOKABLE void choose(Group group, const QString &mode);

Q_SIGNALS:
    void changed();

private:
    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subs;
    LirrelDisplayNameMode m_displayName = LirrelDisplayNameMode::fullName;
    LirrelNotifySettings m_settings;
};

} // namespace verta::lirrel
