#pragma once

#include "features/hub/domain/hub_notifications_state.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace verta::supabase {
class SupabaseClient;
class RealtimeChannel;
} // namespace verta::supabase
namespace verta::prefs {
class PreferenceStore;
}
namespace verta::meetings {
class MeetingsApiClient;
}
namespace verta::voice_calls {
class VoiceCallActiveSession;
}
namespace verta::lirrel {
class LirrelChatNotifications;
class LirrelActiveChat;
} // namespace verta::lirrel
namespace verta::push {
class HubRefreshHook;
}

namespace verta::hub {

// What the hub counters read and where they report; the container's answer is built from the
// application's services (hubCountersDepsProvider), tests give their own client and clock.
struct HubCountersDeps {
    // Sign-in state, tables, procedures and realtime feeds (none: counters stay empty).
    QPointer<supabase::SupabaseClient> client;
    std::shared_ptr<prefs::PreferenceStore> preferences; // the Lirrel settings
    // The meetings client of the moment (none while the site API is not configured).
    std::function<std::shared_ptr<const meetings::MeetingsApiClient>()> meetings;
    std::shared_ptr<voice_calls::VoiceCallActiveSession> calls; // in a call; dismissed calls
    std::shared_ptr<lirrel::LirrelChatNotifications> chatNotifications;
    std::shared_ptr<lirrel::LirrelActiveChat> activeChat;
    std::shared_ptr<push::HubRefreshHook> hook;
    std::chrono::milliseconds pollInterval{4000};
    std::function<QDateTime()> clock; // none: the current UTC time
};

// The container's dependencies of the hub counters.
extern const state::Provider<HubCountersDeps> hubCountersDepsProvider;

// The hub counters, a store shared by the home screen, the messenger hub and the push routes:
// pending meeting-seat invitations, the ringing incoming call and the unread chat messages of the
// signed-in member, with a NOTIFY property each; screens take the store once and follow changed().
// Its dependencies are those of the moment it is attached (deps(), the container's
// hubCountersDepsProvider in the application). attach() binds them to the sign-in state: while a member
// is signed in they are read every 4 seconds and on every row change of the member's seats
// ("hub-meeting-seats:<uid>") and incoming calls ("hub-voice-ringing:<uid>"); every new chat
// message ("hub-chat-messages:<uid>") in a channel the member belongs to raises the unread count
// (unless the chat-list mode is off) and shows a local notification as the Lirrel policy allows.
// The back end names a deleted row by its key alone and cannot filter it by member, so each of the
// first two channels also hears every delete of its table: a deleted seat refreshes while
// invitations are shown, a deleted call when it is the one shown ringing.
// Signing out empties every counter at once and stops feeds and poll. detach() clears the hook,
// the poll and the feeds; the sign-in subscription stays. A failed refresh keeps the last counts
// (logged on verta.hub_notifications: "refresh failed: ..."); the unread count and the membership test
// fail soft to 0 and false. The poll, the feeds and the hook run one refresh at a time (what asks
// during one is read once more after it); a refresh() called directly may overlap them: the
// result of the latest one started wins, and a result read for a member who is no longer signed
// in is dropped. Not attached, the state stays
// empty unless a source publishes one.
class HubCounters : public QObject, public std::enable_shared_from_this<HubCounters> {
    Q_OBJECT
    Q_PROPERTY(int meetingInviteCount READ meetingInviteCount NOTIFY changed)
    Q_PROPERTY(int ringingCallCount READ ringingCallCount NOTIFY changed)
    Q_PROPERTY(int chatMessageBadgeCount READ chatMessageBadgeCount NOTIFY changed)
    Q_PROPERTY(int lirrelBadgeCount READ lirrelBadgeCount NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit HubCounters(std::function<HubCountersDeps()> deps, QObject *parent = nullptr);
    ~HubCounters() override;

    const HubNotificationsState &counters() const { return m_state; }
    int meetingInviteCount() const { return m_state.meetingInviteCount(); }
    int ringingCallCount() const { return m_state.ringingCallCount; }
    int chatMessageBadgeCount() const { return m_state.chatMessageBadgeCount; }
    int lirrelBadgeCount() const { return m_state.lirrelBadgeCount(); }
    bool loading() const { return m_state.loading; }

    void attach();
    void detach();
    QCoro::Task<void> refresh();
    bool isAttached() const { return m_attached; }

    // Takes the counters a source has read (the whole state; the last one given wins).
    void publish(HubNotificationsState counters) { setState(std::move(counters)); }

Q_SIGNALS:
    // Any counter changed; a state equal to the last one is not signalled.
    void changed();

private:
    struct Impl;
    const HubNotificationsState &state() const { return m_state; }
    void setState(HubNotificationsState next);
    QString memberId() const;
    void onSignIn(bool signedIn);
    void bindRealtime();
    void detachChannels();
    void startPoll();
    void launchRefresh();
    QDateTime now() const;
    QCoro::Task<QList<MeetingInviteNotification>> loadMeetingInvites(int inviteMode);
    QCoro::Task<std::optional<QString>> firstRingingCallId(QString userId);
    QCoro::Task<int> loadUnreadChatCount();
    QCoro::Task<void> onChatMessageInserted(QJsonObject row);
    QCoro::Task<bool> isChannelMember(QString channelId, QString userId);
    QCoro::Task<QString> channelTitle(QString channelId);

    std::unique_ptr<Impl> d;
    std::function<HubCountersDeps()> m_depsOfTheMoment;
    HubCountersDeps m_deps;
    HubNotificationsState m_state;
    bool m_attached = false;
    bool m_refreshing = false;   // a launched refresh is under way
    bool m_refreshAgain = false; // and another was asked for meanwhile
    quint64 m_started = 0;
    quint64 m_published = 0;
};

// The application-wide hub counters (kept for the application's life), attached to the
// container's hubCountersDepsProvider.
extern const state::Provider<std::shared_ptr<HubCounters>> hubNotificationsProvider;

} // namespace verta::hub
