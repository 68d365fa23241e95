#pragma once

#include "features/lirrel/data/lirrel_settings.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::lirrel {

// The Lirrel settings sheet's view of the member's choices: the display-name mode and the five
// notification modes, each by its stored name ("fullName", "nickname", "badgeAndPush", ...), read
// from the application's LirrelSettings; every change of its shows at once. choose() sets one
// group's mode there (no save step), which writes that group's key only; the same mode, or a name
// that is no mode of the group, changes nothing. Holds no state of its own.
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

    QString displayName() const { return m_settings->displayName(); }
    QString chatList() const { return m_settings->chatList(); }
    QString chatMessage() const { return m_settings->chatMessage(); }
    QString incomingAudio() const { return m_settings->incomingAudio(); }
    QString incomingVideo() const { return m_settings->incomingVideo(); }
    QString meetingInvite() const { return m_settings->meetingInvite(); }

    // The group's current mode name.
    Q_INVOKABLE QString mode(Group group) const;
    Q_INVOKABLE void choose(Group group, const QString &mode);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<LirrelSettings> m_settings; // the application's, shared with every screen
};

} // namespace verta::lirrel
