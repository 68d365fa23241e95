/*
 * Loads the branches of one direct chat and runs their creation and deletion, each as a coroutine
 * started from a plain method. A new channel queues a load through scheduleLoad(); load()
 * publishes into m_branches or m_errorText, and branchList() turns the branches into maps for QML.
 * runCreate() and runDelete() await load() themselves, so their reload has ended before busy goes
 * off. m_generation decides which of several overlapping loads may publish, and m_busy keeps
 * creations and deletions apart.
 */
#include "screens/chat/controllers/direct_chat_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/route_location.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <memory>

namespace verta::chat {

using namespace std::chrono_literals;

namespace {

// The branches of the direct chat within 25 s, else StateError "timeout: listBranches".
QCoro::Task<QList<ChatChannelSummary>> branchesWithin(ChatRepository repository, QString channelId)
{
    // Shared by this frame and the closure, so the write of the answer has a valid target even if
    // this frame ends first on a time-out.
    auto rows = std::make_shared<QList<ChatChannelSummary>>();
    auto waiting = async::awaitWithin(
        [repository, channelId, rows]() -> QCoro::Task<void> {
            auto listing = repository.listBranches(channelId);
            *rows = co_await std::move(listing);
        },
        25s);
    // False means the 25 s ran out. The StateError travels to load()'s catch and ends as error
    // text, like a failure of the listing itself.
    if (!co_await std::move(waiting))
        throw StateError(QStringLiteral("timeout: listBranches"));
    co_return *rows;
}

} // namespace

DirectChatScreenState::DirectChatScreenState(QObject *parent) : DirectChatScreenState(app::appContainer(), parent) {}

DirectChatScreenState::DirectChatScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_repository(container.read(chatRepositoryProvider))
{
    // Queued rather than run here, so a channelId assigned right after construction is in place
    // when load() reads it.
    scheduleLoad();
}

void DirectChatScreenState::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
    // If the constructor's load is still queued, no second one is added: the queued one reads the
    // new id.
    scheduleLoad();
}

void DirectChatScreenState::setRouteTitle(const QString &title)
{
    if (title == m_routeTitle)
        return;
    m_routeTitle = title;
    Q_EMIT titleChanged();
}

void DirectChatScreenState::setHasTitle(bool on)
{
    if (on == m_hasTitle)
        return;
    m_hasTitle = on;
    Q_EMIT titleChanged();
}

void DirectChatScreenState::setShown(bool on)
{
    if (on == m_shown)
        return;
    m_shown = on;
    Q_EMIT shownChanged();
}

QString DirectChatScreenState::shownTitle() const
{
    // The flag, not the text, decides: a route with an empty title shows an empty title, not the
    // default.
    if (m_hasTitle)
        return m_routeTitle;
    return l10n::lookupAppLocalizations(QStringLiteral("ru")).directChatDefaultTitle();
}

QString DirectChatScreenState::labelOf(const ChatChannelSummary &branch)
{
    // Only a missing topic falls back to the title; a topic that is set but empty gives an empty
    // label.
    return branch.branchTopic ? *branch.branchTopic : branch.title;
}

QString DirectChatScreenState::branchLink(const QString &branchId, const QString &label)
{
    // The label is encoded so that an "&" in it cannot start another parameter. Branch "b1"
    // labelled "Plan" gives the path of b1 followed by "?title=Plan&branch=1".
    return app::AppRoutes::chatChannelPath(branchId) + QStringLiteral("?title=") + router::encodeQueryComponent(label)
           + QStringLiteral("&branch=1");
}

QVariantList DirectChatScreenState::branchList() const
{
    QVariantList out;
    out.reserve(m_branches.size());
    for (const ChatChannelSummary &b : m_branches) {
        const QString label = labelOf(b);
        out.append(QVariantMap{{QStringLiteral("id"), b.id},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("link"), branchLink(b.id, label)}});
    }
    return out;
}

void DirectChatScreenState::scheduleLoad()
{
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before reload(), so a channel set while the load starts queues a further load
        // instead of being swallowed.
        m_loadQueued = false;
        reload();
    });
}

void DirectChatScreenState::reload()
{
    async::fireAndForgetOn(this, &DirectChatScreenState::load);
}

QCoro::Task<void> DirectChatScreenState::load()
{
    QPointer<DirectChatScreenState> self(this);
    // Counted up even for an empty channel, which makes a load still waiting for the old channel
    // stale: it holds 1, the member is now 2, and its rows are dropped.
    const quint64 generation = ++m_generation;
    // The repository and id are copied before the first wait, since members may not be touched
    // after one until `self` is checked.
    const ChatRepository repository = m_repository;
    const QString channelId = m_channelId;
    // No channel, no direct chat: nothing is listed, and no branch made for it.
    if (channelId.isEmpty())
        co_return;
    m_loading = true;
    m_errorText.clear();
    Q_EMIT stateChanged();
    QList<ChatChannelSummary> rows;
    std::optional<QString> failure;
    try {
        auto listing = branchesWithin(repository, channelId);
        rows = co_await std::move(listing);
        // Each listing has its own 25 s bound, so the second one starts afresh after the default
        // branch is ensured.
        if (rows.isEmpty()) {
            auto ensuring = repository.ensureDefaultDirectBranch(channelId);
            co_await std::move(ensuring);
            auto again = branchesWithin(repository, channelId);
            rows = co_await std::move(again);
        }
    } catch (const std::exception &e) {
        // Kept in a local: whether this load may still publish is decided only below.
        failure = verta::errorText(e);
        qCWarning(lcChat).noquote() << QStringLiteral("direct branches: ") + *failure;
    }
    // `self` is tested first because m_generation belongs to the object. An overtaken load leaves
    // here without loaded().
    if (!self || generation != m_generation)
        co_return;
    // When not shown, the result is dropped but loaded() still goes out. A failure leaves the old
    // m_branches in place beside the error text.
    if (m_shown) {
        m_loading = false;
        if (failure)
            m_errorText = *failure;
        else
            m_branches = rows;
        Q_EMIT stateChanged();
    }
    Q_EMIT loaded();
}

void DirectChatScreenState::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void DirectChatScreenState::createBranch(const QString &topic)
{
    if (m_busy)
        return;
    // Set before the coroutine starts, so a second call in the same turn is already refused.
    setBusy(true);
    async::fireAndForgetWith(this, &DirectChatScreenState::runCreate, topic.trimmed());
}

QCoro::Task<void> DirectChatScreenState::runCreate(QString topic)
{
    QPointer<DirectChatScreenState> self(this);
    const ChatRepository repository = m_repository;
    try {
        auto creating = repository.createBranch(m_channelId, topic);
        const QString id = co_await std::move(creating);
        if (self && m_shown) {
            auto loading = load();
            // load() catches listing failures itself, so a failed reload does not reach the catch
            // below and the new branch is still opened.
            co_await std::move(loading);
            // Checked again because load() was another wait. A branch created with an empty topic
            // is listed but not opened.
            if (self && m_shown && !topic.isEmpty())
                Q_EMIT openRequested(branchLink(id, topic));
        }
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("create branch: ") + verta::errorText(e);
        if (self && m_shown)
            Q_EMIT snackBarRequested(supabaseErrorUserMessage(e));
    }
    if (!self)
        co_return;
    // Busy goes off before finished(), so a handler of finished() can start the next operation.
    setBusy(false);
    Q_EMIT finished();
}

void DirectChatScreenState::deleteBranch(const QString &branchId)
{
    if (m_busy || branchId.isEmpty())
        return;
    setBusy(true);
    async::fireAndForgetWith(this, &DirectChatScreenState::runDelete, branchId);
}

QCoro::Task<void> DirectChatScreenState::runDelete(QString branchId)
{
    QPointer<DirectChatScreenState> self(this);
    const ChatRepository repository = m_repository;
    try {
        // With the screen not shown nothing is deleted, yet busy is still reset and finished()
        // sent.
        if (m_shown) {
            auto deleting = repository.deleteBranch(branchId);
            co_await std::move(deleting);
            if (self) {
                auto loading = load();
                co_await std::move(loading);
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("delete branch: ") + verta::errorText(e);
        if (self && m_shown)
            Q_EMIT snackBarRequested(supabaseErrorUserMessage(e));
    }
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT finished();
}

} // namespace verta::chat
