#pragma once

#include "features/chat/data/chat_repository.h"
#include "features/chat/domain/chat_channel_summary.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/hub/domain/hub_notifications_state.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>
#include <vector>

namespace verta::chat {

class ChatHubChannelModel;
class ChatHubInviteModel;

// The state of the messenger's hub ("/chat"): the member's pending meeting invitations and
// ringing call (from the hub counters), the three service entries, the general chat and the
// member's own channels (myChatChannelsProvider). It keeps no data of its own: a list already
// shown stays while the list reloads and after a reload fails; with none at hand the area shows
// progress, or the error's text ("Обновить" refreshes). One refresh of the counters is asked for
// when the screen starts.
//
// Actions open pages above the hub through the process's router (a direct channel in its default
// branch, titled with its label; a group by its channel path; the general chat; the member list,
// the meeting rooms or one booking) and answer the ringing call through the incoming-call
// pipeline. Creating a direct chat with a picked member, a group of picked members, and deleting
// a channel (after the confirmation dialog) go through the chat repository and invalidate the
// list. Failures show supabaseErrorUserMessage of the error in a snack bar. Without a calls
// client or an access token the pickers do not open and "Чат: нет связи с API сайта..." is shown.
// Every operation goes on after a wait only while this object lives.
class ChatHubScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::chat::ChatHubChannelModel *channels READ channels CONSTANT)
    Q_PROPERTY(verta::chat::ChatHubInviteModel *invites READ invites CONSTANT)
    Q_PROPERTY(ChannelArea channelArea READ channelArea NOTIFY channelsChanged)
    Q_PROPERTY(QString channelsError READ channelsError NOTIFY channelsChanged)
    Q_PROPERTY(bool pullRefreshing READ pullRefreshing NOTIFY pullRefreshingChanged)
    Q_PROPERTY(int ringingCallCount READ ringingCallCount NOTIFY countersChanged)
    Q_PROPERTY(QString ringingCallId READ ringingCallId NOTIFY countersChanged)
    Q_PROPERTY(int meetingInviteCount READ meetingInviteCount NOTIFY countersChanged)
    Q_PROPERTY(bool showNotices READ showNotices NOTIFY countersChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY answeringChanged)
    Q_MOC_INCLUDE("screens/chat_hub/controllers/chat_hub_models.h")

public:
    enum class ChannelArea { Loading, Error, Empty, List };
    Q_ENUM(ChannelArea)

    static constexpr std::chrono::milliseconds kPullBound{20000};

    explicit ChatHubScreenState(QObject *parent = nullptr);
    explicit ChatHubScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~ChatHubScreenState() override;

    ChatHubChannelModel *channels() const { return m_channels; }
    ChatHubInviteModel *invites() const { return m_invites; }
    ChannelArea channelArea() const;
    QString channelsError() const;
    bool pullRefreshing() const { return m_pullRefreshing; }
    int ringingCallCount() const { return m_counters.ringingCallCount; }
    QString ringingCallId() const { return m_counters.ringingCallId.value_or(QString()); }
    int meetingInviteCount() const { return m_counters.meetingInviteCount(); }
    bool showNotices() const { return !m_counters.meetingInvites.isEmpty() || m_counters.ringingCallCount > 0; }
    bool answering() const { return m_answering; }

    // The text of a failed channel list: a time-out's own sentence, else supabaseErrorUserMessage.
    static QString channelsErrorMessage(const std::exception_ptr &error);
    // The channel path of `channelId` with the title and the branch flag.
    static QString branchLink(const QString &channelId, const QString &title);

    // The list again, without waiting ("Обновить").
    Q_INVOKABLE void refreshChannels();
    // The pull-to-refresh: the list again; `pullRefreshing` until it is read or 20 s have passed.
    Q_INVOKABLE void pullRefreshChannels();

    Q_INVOKABLE void openGeneralChat();
    // A tap on a listed channel: a direct one in its default branch, any other by its path.
    Q_INVOKABLE void openChannel(const QString &channelId);
    // The topics button of a listed direct chat: the list of its branches, titled as listed.
    Q_INVOKABLE void openTopics(const QString &channelId);
    // "Удалить чат": the confirmation dialog, then the deletion.
    Q_INVOKABLE void confirmDeleteChannel(const QString &channelId);

    // "Личные чаты": no direct chat asks for a member (peerPickerRequested), one opens it, more
    // ask for the list (directChatsRequested with directChats()).
    Q_INVOKABLE void openDirectChatList();
    // The direct chats as listed: [{channelId, title}].
    Q_INVOKABLE QVariantList directChats() const;
    // Whether a picker may open (a calls client and a token); says why not when it may not.
    Q_INVOKABLE bool pickerAvailable();
    // "Личный чат": asks for a member when a picker may open.
    Q_INVOKABLE void startDirectChat();
    // The picked member (an empty id does nothing): creates or opens the pair, opens its branch.
    Q_INVOKABLE void openDirectChatWith(const QString &userId, const QString &label);
    // "Далее" of "Новый чат": asks for the members when a picker may open, else says to choose.
    Q_INVOKABLE void startGroupChat(const QString &title);
    // The picked members: none says to choose; else the group is created and opened.
    Q_INVOKABLE void createGroupChat(const QStringList &memberIds, const QString &title);

    Q_INVOKABLE void openCalls();
    Q_INVOKABLE void openMeetings();
    Q_INVOKABLE void openInvite(const QString &bookingId);
    Q_INVOKABLE void presentRingingCall();
    Q_INVOKABLE void acceptRingingCall();
    Q_INVOKABLE void rejectRingingCall();

Q_SIGNALS:
    void channelsChanged();
    void countersChanged();
    void pullRefreshingChanged();
    void answeringChanged();
    void peerPickerRequested();
    void memberPickerRequested(const QString &title);
    void directChatsRequested();
    // Each operation that ended (tests wait for it).
    void operationFinished();

private:
    void applyChannels(const state::AsyncValue<QList<ChatChannelSummary>> &value);
    void applyCounters(const hub::HubNotificationsState &counters);
    void push(const QString &location);
    void snackBar(const QString &text, int ms = 4000);
    std::optional<ChatChannelSummary> channel(const QString &channelId) const;
    QCoro::Task<void> openDirect(ChatChannelSummary channel);
    QCoro::Task<void> createDirect(QString userId, QString label);
    QCoro::Task<void> createGroup(QStringList memberIds, QString title);
    QCoro::Task<void> deleteChannel(ChatChannelSummary channel);
    QCoro::Task<void> pullRefresh();
    QCoro::Task<void> answer(QString callId, bool accept);

    state::ProviderContainer &m_container;
    std::shared_ptr<hub::HubCounters> m_hub;
    std::vector<state::Subscription> m_subs;
    ChatHubChannelModel *m_channels;
    ChatHubInviteModel *m_invites;
    bool m_channelsLoading = true;
    bool m_hasList = false;
    std::exception_ptr m_channelsError;
    bool m_pullRefreshing = false;
    hub::HubNotificationsState m_counters;
    bool m_answering = false;
};

} // namespace verta::chat
