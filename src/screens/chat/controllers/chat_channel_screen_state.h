#pragma once

#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/data/chat_repository.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

namespace verta::lirrel {
class LirrelActiveChat;
}
namespace verta::locale {
class AppLocaleController;
}

namespace verta::chat {

// The state of the conversation screen of one channel: the general chat (no channel id), a group
// chat or a topic branch of a direct chat. Set `channelId` (null for the general chat), `title`
// (with `hasTitle`) and `isBranch` from the route; one turn of the event loop later it loads:
// the general chat's id when none was given ("channel_missing" when there is none), the channel
// row (8 s), a direct channel opened without the branch flag hands over to its default branch
// (replaceRequested), a branch's peer from its parent's pair key with the peer's label in the
// display-name mode (6 s each); then the timeline (ChatChannelTimeline) loads and follows the
// channel's three feeds. The whole load is bounded by 25 s ("load_failed:timeout", the time-out
// text); a step over its own bound fails as a failed request does.
//
// While the screen is `shown`, the channel is the process's open chat (LirrelActiveChat) and
// messages of others arriving live are marked read; when it is hidden or this object goes, the
// open chat is cleared; going also asks the hub counters to read again
// (refreshHubNotificationsFromPush). send() sends the trimmed text once (true when the caller should clear its
// input); when the send fails, sendFailed() hands the text back with the user text of the error.
// The follow-up refresh of the delivery marks is the timeline's: its failure is logged and the
// send stays done. Calls go to the branch's peer through the calls API (a group chat asks for a
// member to call: calleeRequested); the in-call page is pushed on the root navigator. Without a
// calls client or a token nothing happens; a failed start shows its text (snackBarRequested).
// Owns its timeline; reads the repository, the open-chat record, the display-name mode and the
// calls client from the container.
class ChatChannelScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QString title READ routeTitle WRITE setRouteTitle NOTIFY routeTitleChanged)
    Q_PROPERTY(bool hasTitle READ hasTitle WRITE setHasTitle NOTIFY hasTitleChanged)
    Q_PROPERTY(bool isBranch READ isBranch WRITE setIsBranch NOTIFY isBranchChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY titleChanged)
    Q_PROPERTY(QString peerId READ peerId NOTIFY titleChanged)
    Q_PROPERTY(QString memberId READ memberId NOTIFY statusChanged)
    // The loaded channel's `channelType` ("group", "direct" or "branch"; "group" before the load).
    Q_PROPERTY(QString channelKind READ channelKind NOTIFY statusChanged)
    // The direct chat a loaded branch belongs to ("" for any other channel).
    Q_PROPERTY(QString directChannelId READ directChannelId NOTIFY statusChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(verta::chat::ChatChannelTimeline *timeline READ timeline CONSTANT)

public:
    enum class Status { Loading, Error, Ready };
    Q_ENUM(Status)

    explicit ChatChannelScreenState(QObject *parent = nullptr);
    explicit ChatChannelScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~ChatChannelScreenState() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString routeTitle() const { return m_routeTitle; }
    void setRouteTitle(const QString &title);
    bool hasTitle() const { return m_hasTitle; }
    void setHasTitle(bool on);
    bool isBranch() const { return m_isBranch; }
    void setIsBranch(bool on);
    bool shown() const { return m_shown; }
    void setShown(bool on);

    Status status() const { return m_status; }
    // The error view's text for the error code.
    QString errorMessage() const;
    QString errorCode() const { return m_errorCode; }
    QString shownTitle() const;
    QString peerId() const { return m_peerId; }
    QString memberId() const { return m_memberId; }
    QString channelKind() const { return m_channelKind; }
    QString directChannelId() const { return m_directChannelId; }
    bool sending() const { return m_sending > 0; }
    ChatChannelTimeline *timeline() const { return m_timeline; }

    // Loads again from the start ("Повторить").
    Q_INVOKABLE void retry();
    // Sends the trimmed text; false (nothing sent) when it is blank or the channel is not loaded.
    Q_INVOKABLE bool send(const QString &text);
    Q_INVOKABLE void startVoiceCall() { placeCall(false); }
    Q_INVOKABLE void startVideoCall() { placeCall(true); }
    // The app bar's topics button of a direct chat's branch: its list of branches (openRequested).
    Q_INVOKABLE void openTopics();
    // Calls `calleeId` (a member picked for a group chat); a blank id does nothing.
    Q_INVOKABLE void callMember(const QString &calleeId, bool video);

Q_SIGNALS:
    void channelIdChanged();
    void routeTitleChanged();
    void hasTitleChanged();
    void isBranchChanged();
    void shownChanged();
    void statusChanged();
    void titleChanged();
    void sendingChanged();
    // A send failed: `text` goes back into the input, `message` is shown.
    void sendFailed(const QString &text, const QString &message);
    void snackBarRequested(const QString &text);
    // The route should be replaced by `location` (a direct channel's default branch).
    void replaceRequested(const QString &location);
    // `location` is to be opened on top of this screen.
    void openRequested(const QString &location);
    // A group chat's call button: the member to call is to be chosen, then callMember().
    void calleeRequested(bool video);
    // Each send that ended, done or failed (tests wait for it).
    void sendFinished();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadSteps(quint64 generation);
    QCoro::Task<void> sendText(QString text);
    QCoro::Task<void> startCall(QString callee, QString callTitle, bool video);
    QCoro::Task<void> reloadPeerTitle();
    void placeCall(bool video);
    void scheduleLoad();
    void setStatus(Status status, const QString &code = {});
    void syncTimeline();
    void updateActiveChat();
    void setSending(int delta);

    state::ProviderContainer &m_container;
    ChatRepository m_repository;
    std::shared_ptr<lirrel::LirrelActiveChat> m_activeChat;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    ChatChannelTimeline *m_timeline;

    QString m_channelId;
    QString m_routeTitle;
    bool m_hasTitle = false;
    bool m_isBranch = false;
    bool m_shown = false;
    bool m_loadQueued = false;
    quint64 m_generation = 0;

    Status m_status = Status::Loading;
    QString m_errorCode;
    QString m_errorMessage;
    QString m_title; // the title the load kept ("" for none)
    bool m_titleKept = false;
    QString m_peerId;
    QString m_peerName;
    QString m_memberId;
    QString m_channelKind = QStringLiteral("group");
    QString m_directChannelId;
    std::shared_ptr<lirrel::LirrelSettings> m_lirrel; // the display-name mode of the peer's title
    int m_sending = 0;
};

} // namespace verta::chat
