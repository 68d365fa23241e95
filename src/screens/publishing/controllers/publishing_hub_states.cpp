/*
 * Backs the publishing hub and two lists fetched from the author portal: the author's news or
 * events, and the social-publishing jobs. Both lists work alike: the constructor schedules a first
 * reload(), which starts the coroutine runLoad(); that takes a token, awaits the portal's answer,
 * fills the model and then sets the status. A generation counter, raised by each load, lets only
 * the newest one touch the model and status after the wait. The hub itself loads nothing and only
 * reads the portal's base address when needed.
 */
#include "screens/publishing/controllers/publishing_hub_states.h"

#include "features/publishing/data/author_api_client.h"
#include "features/publishing/domain/composer_error_text.h"
#include "platform/async/async_utils.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace verta::presentation {

namespace {

// Shown by both lists when tokenOf() gives an empty text.
const QString kSignIn = QStringLiteral("Войдите в приложение.");

// The provider gives a function, not the token, so the token is fetched anew for each load. No
// function, or a token of spaces only, comes out as empty, which the callers treat as not signed
// in.
QString tokenOf(state::ProviderContainer &container)
{
    const publishing::AccessTokenSource source = container.read(publishing::authorAccessTokenProvider);
    return source ? source().trimmed() : QString();
}

// The state is also the timer's context object: if it is destroyed before the timer fires, the
// call is dropped. Properties set right after construction, such as `kind`, are in place by the
// time reload() runs.
template<typename T>
void loadOnNextTurn(T *state)
{
    QTimer::singleShot(0, state, [state] { state->reload(); });
}

} // namespace

// The hub.

PublishingHubState::PublishingHubState(QObject *parent) : PublishingHubState(app::appContainer(), parent) {}

PublishingHubState::PublishingHubState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

QString PublishingHubState::portalButtonText() const
{
    // Only the host is shown; scheme, port and path are left out.
    return QStringLiteral("Открыть ") + QUrl(m_container.read(publishing::authorPortalBaseUrlProvider)).host();
}

void PublishingHubState::openPortal()
{
    const QUrl url(m_container.read(publishing::authorPortalBaseUrlProvider));
    const std::shared_ptr<launcher::UrlOpener> opener = m_container.read(launcher::urlOpenerProvider);
    // The tests run left to right, so the opener is called only with a valid address and only if
    // there is one. The three failures give the same message, shown for 4000 ms.
    if (!url.isValid() || !opener || !opener->open(url))
        Q_EMIT message(QStringLiteral("Не удалось открыть браузер."), 4000);
}

// The author's own news or events.

AuthorMyContentState::AuthorMyContentState(QObject *parent) : AuthorMyContentState(app::appContainer(), parent) {}

AuthorMyContentState::AuthorMyContentState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_rows(new AuthorContentModel(this))
{
    loadOnNextTurn(this);
}

// "events" selects events and any other text news. A change renews the title and the empty text
// but starts no load; the rows stay as they are until reload().
void AuthorMyContentState::setKind(const QString &kind)
{
    const bool events = kind == QLatin1String("events");
    if (events == m_events)
        return;
    m_events = events;
    Q_EMIT kindChanged();
}

QString AuthorMyContentState::title() const
{
    return m_events ? QStringLiteral("Мои мероприятия") : QStringLiteral("Мои новости");
}

QString AuthorMyContentState::emptyText() const
{
    return m_events ? QStringLiteral("Нет опубликованных мероприятий.")
                    : QStringLiteral("Нет опубликованных новостей.");
}

void AuthorMyContentState::setStatus(PublishingListStatus::Status status, const QString &error)
{
    // Both parts are compared, so a second failure with a different text is still announced though
    // the status stays Error.
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = error;
    Q_EMIT statusChanged();
}

// Nobody waits for the coroutine; its outcome shows only through the status and the rows. Calls
// may overlap, and runLoad() sorts that out.
void AuthorMyContentState::reload()
{
    async::fireAndForgetOn(this, &AuthorMyContentState::runLoad);
}

QCoro::Task<void> AuthorMyContentState::runLoad()
{
    QPointer<AuthorMyContentState> self(this);
    // Raised before the token check, so even a load that stops there outdates an earlier one still
    // waiting. Two quick reloads get 1 and 2; when the first answer arrives, 1 no longer equals 2
    // and it is dropped.
    const int generation = ++m_generation;
    setStatus(PublishingListStatus::Loading);
    const QString token = tokenOf(m_container);
    if (token.isEmpty()) {
        setStatus(PublishingListStatus::Error, kSignIn);
        co_return;
    }
    // Copied before the wait: `kind` may change meanwhile, and the rows must get the paths of the
    // list that was actually requested.
    const bool events = m_events;
    const publishing::AuthorApiClient client(m_container.read(publishing::authorPortalBaseUrlProvider));
    QList<QJsonObject> rows;
    // The exception is kept rather than handled in the catch block, so that the check below covers
    // failures too: an outdated error must not replace a newer result.
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<QJsonObject>> listing = events ? client.listEvents(token) : client.listNews(token);
        rows = co_await std::move(listing);
    } catch (...) {
        failure = std::current_exception();
    }
    // `self` must be tested first: the object may be gone after the wait, and m_generation is read
    // through it.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        setStatus(PublishingListStatus::Error, composerErrorText(failure));
        co_return;
    }
    QList<AuthorContentRow> shown;
    for (const QJsonObject &row : rows)
        shown.append(AuthorContentRow::of(row, events));
    // The model is filled before the status changes, so a page reacting to List or Empty already
    // finds the matching rows.
    m_rows->setRows(shown);
    setStatus(shown.isEmpty() ? PublishingListStatus::Empty : PublishingListStatus::List);
}

// The social queue.

SocialPublishQueueState::SocialPublishQueueState(QObject *parent) : SocialPublishQueueState(app::appContainer(), parent)
{
}

SocialPublishQueueState::SocialPublishQueueState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_jobs(new SocialJobModel(this))
{
    loadOnNextTurn(this);
}

void SocialPublishQueueState::setStatus(PublishingListStatus::Status status, const QString &error)
{
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = error;
    Q_EMIT statusChanged();
}

void SocialPublishQueueState::reload()
{
    async::fireAndForgetOn(this, &SocialPublishQueueState::runLoad);
}

// Follows the same pattern as the author's list: the generation is raised first, the failure is
// held over the wait, and nothing of the object is touched until it is known to exist and the load
// to be the newest.
QCoro::Task<void> SocialPublishQueueState::runLoad()
{
    QPointer<SocialPublishQueueState> self(this);
    const int generation = ++m_generation;
    const QString token = tokenOf(m_container);
    if (token.isEmpty()) {
        setStatus(PublishingListStatus::Error, kSignIn);
        co_return;
    }
    setStatus(PublishingListStatus::Loading);
    const publishing::AuthorApiClient client(m_container.read(publishing::authorPortalBaseUrlProvider));
    QList<QJsonObject> jobs;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<QJsonObject>> listing = client.listSocialPublishJobs(token);
        jobs = co_await std::move(listing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        setStatus(PublishingListStatus::Error, composerErrorText(failure));
        co_return;
    }
    QList<SocialJobCard> cards;
    // The index goes along because a job without an id gets its key from its position.
    for (qsizetype i = 0; i < jobs.size(); ++i)
        cards.append(SocialJobCard::of(jobs.at(i), int(i)));
    m_jobs->setCards(cards);
    setStatus(cards.isEmpty() ? PublishingListStatus::Empty : PublishingListStatus::List);
}

} // namespace verta::presentation
