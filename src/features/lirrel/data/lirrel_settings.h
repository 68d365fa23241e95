#pragma once

#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/lirrel/domain/lirrel_notify_settings.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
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

// The member's Lirrel settings for the run: the five notification modes and the display-name
// mode, read from the preference store once, at construction. Each setter takes effect at once
// (its property's signal) and writes only its own key; a mode equal to the current one, or a text
// naming no mode of its group, changes and writes nothing. A failed write is logged and the chosen
// mode stays for the run. The properties are the stored names ("badgeAndPush", "notInChat", ...;
// "fullName" or "nickname" for the display name).
class LirrelSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chatList READ chatList NOTIFY chatListChanged)
    Q_PROPERTY(QString chatMessage READ chatMessage NOTIFY chatMessageChanged)
    Q_PROPERTY(QString incomingAudio READ incomingAudio NOTIFY incomingAudioChanged)
    Q_PROPERTY(QString incomingVideo READ incomingVideo NOTIFY incomingVideoChanged)
    Q_PROPERTY(QString meetingInvite READ meetingInvite NOTIFY meetingInviteChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameModeChanged)

public:
    explicit LirrelSettings(std::shared_ptr<prefs::PreferenceStore> store, QObject *parent = nullptr);
    ~LirrelSettings() override;

    const LirrelNotifySettings &notifySettings() const { return m_notify; }
    LirrelDisplayNameMode displayNameMode() const { return m_displayName; }

    QString chatList() const { return modeName(m_notify.chatList); }
    QString chatMessage() const { return modeName(m_notify.chatMessage); }
    QString incomingAudio() const { return modeName(m_notify.incomingAudio); }
    QString incomingVideo() const { return modeName(m_notify.incomingVideo); }
    QString meetingInvite() const { return modeName(m_notify.meetingInvite); }
    QString displayName() const;

    Q_INVOKABLE void setChatList(const QString &mode);
    Q_INVOKABLE void setChatMessage(const QString &mode);
    Q_INVOKABLE void setIncomingAudio(const QString &mode);
    Q_INVOKABLE void setIncomingVideo(const QString &mode);
    Q_INVOKABLE void setMeetingInvite(const QString &mode);
    Q_INVOKABLE void setDisplayName(const QString &mode);

    void setChatListMode(LirrelChatListNotifyMode mode);
    void setChatMessageMode(LirrelChatMessageNotifyMode mode);
    void setIncomingAudioMode(LirrelIncomingCallNotifyMode mode);
    void setIncomingVideoMode(LirrelIncomingCallNotifyMode mode);
    void setMeetingInviteMode(LirrelMeetingInviteNotifyMode mode);
    void setDisplayNameMode(LirrelDisplayNameMode mode);

Q_SIGNALS:
    void chatListChanged();
    void chatMessageChanged();
    void incomingAudioChanged();
    void incomingVideoChanged();
    void meetingInviteChanged();
    void displayNameModeChanged();

private:
    void write(const QString &key, const QString &value);

    std::shared_ptr<prefs::PreferenceStore> m_store;
    LirrelNotifySettings m_notify;
    LirrelDisplayNameMode m_displayName = LirrelDisplayNameMode::fullName;
};

// Both answer the same LirrelSettings: the composition root's, or, in a container without one, one
// made over prefs::preferenceStoreProvider's store, kept for the life of the container. The
// channel list, the channel screen, the hub, the contacts and the settings sheet follow its
// signals.
extern const state::Provider<std::shared_ptr<LirrelSettings>> lirrelDisplayNameModeProvider;
extern const state::Provider<std::shared_ptr<LirrelSettings>> lirrelNotifySettingsProvider;

} // namespace verta::lirrel
