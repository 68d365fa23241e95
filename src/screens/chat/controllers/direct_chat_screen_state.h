#pragma once

#include "features/chat/data/chat_repository.h"
#include "features/chat/domain/chat_channel_summary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace verta::state {
class ProviderContainer;
}

namespace verta::chat {

// The state of the screen that lists every topic branch of one direct chat (route
// "/chat/direct/<id>" with the optional "title"). One turn of the event loop after `channelId` is
// set it loads: listBranches (25 s); a chat without branches gets its default branch "Общение"
// (ensureDefaultDirectBranch) and is listed again (25 s). A failure or time-out shows the error's
// own text form in place of the list. createBranch() adds a branch with the trimmed topic,
// loads again and asks to open the new branch (openRequested); deleteBranch() deletes one and
// loads again. Their failures are shown as supabaseErrorUserMessage (snackBarRequested) and leave
// the list. One creation or deletion runs at a time: a second one meanwhile does nothing. After
// each wait nothing changes once `shown` is off (on from the start; a page pushed over the screen
// leaves it on) or this object is gone. A later load wins over an earlier one.
// `branches`: one map per branch in the repository's order: id, label (the topic, else the
// channel's title) and link (the channel path with "?title=", the encoded label, "&branch=1").
class DirectChatScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QString title READ routeTitle WRITE setRouteTitle NOTIFY titleChanged)
    Q_PROPERTY(bool hasTitle READ hasTitle WRITE setHasTitle NOTIFY titleChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY titleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QVariantList branches READ branchList NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Over the application's container's chatRepositoryProvider.
    explicit DirectChatScreenState(QObject *parent = nullptr);
    explicit DirectChatScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString routeTitle() const { return m_routeTitle; }
    void setRouteTitle(const QString &title);
    bool hasTitle() const { return m_hasTitle; }
    void setHasTitle(bool on);
    bool shown() const { return m_shown; }
    void setShown(bool on);
    // The route's title, else "Личный чат".
    QString shownTitle() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    const QList<ChatChannelSummary> &branches() const { return m_branches; }
    QVariantList branchList() const;
    bool busy() const { return m_busy; }

    // The label of a branch: its topic, else its title.
    static QString labelOf(const ChatChannelSummary &branch);
    // The location that opens a branch in the channel screen.
    static QString branchLink(const QString &branchId, const QString &label);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void createBranch(const QString &topic);
    Q_INVOKABLE void deleteBranch(const QString &branchId);

Q_SIGNALS:
    void channelIdChanged();
    void titleChanged();
    void shownChanged();
    void stateChanged();
    void busyChanged();
    void openRequested(const QString &location);
    void snackBarRequested(const QString &text);
    // Each load, creation or deletion that ended (tests wait for it).
    void loaded();
    void finished();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runCreate(QString topic);
    QCoro::Task<void> runDelete(QString branchId);
    void scheduleLoad();
    void setBusy(bool on);

    ChatRepository m_repository;
    QString m_channelId;
    QString m_routeTitle;
    bool m_hasTitle = false;
    bool m_shown = true;
    bool m_loadQueued = false;
    quint64 m_generation = 0;
    bool m_loading = true;
    QString m_errorText;
    QList<ChatChannelSummary> m_branches;
    bool m_busy = false;
};

} // namespace verta::chat
