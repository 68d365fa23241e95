/*
 * Turns the event id set by the view into live data for one event's page, and the page's taps into
 * outgoing signals or opened addresses. Setting the id schedules watch(), which subscribes to the
 * configuration, the event, the right to manage it and its related news. Each callback stores its
 * part and emits the shared changed(), after which the getters build their texts afresh from the
 * stored event and configuration. The actions read the same stored state, so what they do follows
 * the latest values received.
 */
#include "screens/events/controllers/event_detail_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/network/network_providers.h"
#include "core/utils/event_date_texts.h"
#include "core/utils/maps_url.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QTimer>

namespace verta::presentation {

using events::DirectusEvent;

// Delegates with the application's own container, token source and URL opener; the other
// constructor takes them as arguments, so the class itself reaches for no global. The container is
// held by reference and has to outlive this object.
EventDetailScreenState::EventDetailScreenState(QObject *parent)
    : EventDetailScreenState(
        app::appContainer(), analytics::currentAccessToken,
        [opener = app::appContainer().read(launcher::urlOpenerProvider)](const QUrl &url) { return opener->open(url); },
        parent)
{
}

EventDetailScreenState::EventDetailScreenState(state::ProviderContainer &container,
                                               analytics::AccessTokenSource accessToken, Opener opener, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)), m_opener(std::move(opener))
{
    // Worked out once, which is why the property is CONSTANT. A missing token source or a token of
    // spaces only counts as signed out.
    m_signedIn = m_accessToken && !m_accessToken().trimmed().isEmpty();
}

// The zero timer runs watch() in a later turn of the event loop, and watch() reads m_eventId only
// then: ids set one after another in the same turn lead to one set of subscriptions, for the last
// of them. With this object as the timer's context, nothing runs if it is destroyed first.
void EventDetailScreenState::setEventId(const QString &id)
{
    if (id == m_eventId)
        return;
    m_eventId = id;
    Q_EMIT eventIdChanged();
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &EventDetailScreenState::watch);
}

void EventDetailScreenState::watch()
{
    m_subs.push_back(m_container.listen(
        network::directusConfigProvider,
        [this](const config::DirectusConfig &c) {
            m_config = c;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
    // Two layers of absence are told apart here. A null pointer from valueOrNull() means no answer
    // yet (Loading); a pointer to an empty optional means the answer is that there is no such
    // event (Missing).
    m_subs.push_back(m_container.listen(
        events::directusEventByIdProvider(m_eventId),
        [this](const state::AsyncValue<std::optional<DirectusEvent>> &v) {
            m_errorText.clear();
            // The error is tested before the value, so a state carrying both counts as Error.
            if (v.hasError()) {
                m_status = Status::Error;
                m_errorText = userFacingErrorMessage(v.error());
            } else if (const std::optional<DirectusEvent> *event = v.valueOrNull()) {
                m_status = *event ? Status::Shown : Status::Missing;
                // Missing resets the stored event to a blank one. The Error and Loading branches
                // leave m_event as it was, so getters that don't test the status still answer from
                // the earlier event.
                m_event = event->value_or(DirectusEvent{});
            } else {
                m_status = Status::Loading;
            }
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        publishing::canManageEventProvider(m_eventId),
        [this](const state::AsyncValue<bool> &v) {
            // The right is granted only by a received true: an error, or no value yet, gives false
            // and keeps edit() closed.
            const bool *can = v.hasError() ? nullptr : v.valueOrNull();
            m_canManage = can && *can;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        news::eventRelatedNewsProvider(m_eventId),
        [this](const state::AsyncValue<QList<news::DirectusNewsItem>> &v) {
            // Cleared before the error test, so a failed or still empty read shows no news rather
            // than the previous list.
            m_news.clear();
            const QList<news::DirectusNewsItem> *items = v.hasError() ? nullptr : v.valueOrNull();
            if (items) {
                // mid() stops at the end of the list, so 3 items give 3 and 12 give the first 8.
                // Texts are cut to the display limits, while the id stays whole because openNews()
                // builds the path from it.
                for (const news::DirectusNewsItem &item : items->mid(0, 8)) {
                    m_news.append(
                        QVariantMap{{QStringLiteral("newsId"), item.id()},
                                    {QStringLiteral("title"), boundedText(item.title(), kShownTextLimit)},
                                    {QStringLiteral("excerpt"), boundedText(item.excerpt(), kShownLongTextLimit)}});
                }
            }
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately));
}

// Works only from Error, so a second tap finds Loading and does nothing. The status is set before
// the invalidation: the listener from watch() delivers the new result, and setting Loading
// afterwards could overwrite it.
void EventDetailScreenState::retry()
{
    if (m_status != Status::Error)
        return;
    m_status = Status::Loading;
    Q_EMIT changed();
    m_container.invalidate(events::directusEventByIdProvider(m_eventId));
}

// Blank unless Shown, since m_event may be a default event, or an earlier one, in the other
// states.
QString EventDetailScreenState::statusLabel() const
{
    return m_status == Status::Shown ? events::catalogStatusLabelRu(m_event) : QString();
}

QString EventDetailScreenState::dateLine() const
{
    return m_status == Status::Shown ? utils::formatDirectusEventDateRange(m_event.dateFrom, m_event.dateTo)
                                     : QString();
}

// Both optionals end as empty strings: a missing base address is passed on as one, and an event
// without a logo returns one.
QString EventDetailScreenState::logoUrl() const
{
    return m_event.logoUrl(m_config.baseUrl().value_or(QString())).value_or(QString());
}

// registrationOpen has three states. Unset gives no line here, yet applicationsShown() is still
// true, because an empty optional differs from false. False gives "закрыта" and hides the
// applications; true gives "открыта".
QString EventDetailScreenState::registrationLine() const
{
    if (!m_event.registrationOpen)
        return QString();
    return QStringLiteral("Регистрация: ")
           + (*m_event.registrationOpen ? QStringLiteral("открыта") : QStringLiteral("закрыта"));
}

QString EventDetailScreenState::deadlineLine() const
{
    const QString deadline = m_event.registrationDeadline.value_or(QString()).trimmed();
    // Comparing the optional with true rejects both unset and false, so a deadline appears only
    // beside an open registration.
    if (m_event.registrationOpen != true || deadline.isEmpty())
        return QString();
    return QStringLiteral("Дедлайн регистрации: ") + utils::formatDirectusEventDateUserRu(deadline);
}

QStringList EventDetailScreenState::galleryUrls() const
{
    const QString base = m_config.baseUrl().value_or(QString()).trimmed();
    QStringList urls;
    // Without a base address there is nothing to build on, so the list is empty even when the
    // event has gallery ids.
    if (base.isEmpty())
        return urls;
    for (const QString &id : m_event.galleryIds)
        urls.append(DirectusEvent::galleryAssetUrl(base, id));
    return urls;
}

QString EventDetailScreenState::description() const
{
    return descriptionForUi(m_event.description);
}

QString EventDetailScreenState::descriptionForUi(const QString &text)
{
    // Trimmed before the cut, so that leading blanks don't use up the length limit.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Нет описания.");
    // Cut before it is cleaned too: the cleaning would go through a huge text first.
    return events::sanitizeDirectusEventDescriptionForDisplay(boundedText(trimmed, kShownLongTextLimit));
}

QUrl EventDetailScreenState::askOrganizerUrl(const DirectusEvent &event)
{
    const std::optional<QString> address = event.primaryContactEmail();
    if (!address)
        return QUrl();
    // Percent-encoding keeps characters of the title from being read as part of the address: "A &
    // B" becomes "A%20%26%20B", where a bare "&" would end the subject and begin another field.
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QUrl url(QStringLiteral("mailto:") + *address + QStringLiteral("?subject=")
                       + encoded(QStringLiteral("Вопрос по мероприятию: ") + event.title) + QStringLiteral("&body=")
                       + encoded(QStringLiteral("Здравствуйте,\n\n")),
                   QUrl::StrictMode);
    return url;
}

void EventDetailScreenState::openApplication()
{
    if (!m_signedIn) {
        Q_EMIT message(QStringLiteral("Войдите в аккаунт, чтобы подать заявку на участие."), 4000);
        Q_EMIT navigate(QStringLiteral("/auth"));
        return;
    }
    Q_EMIT navigate(app::AppRoutes::eventApplicationPath(m_eventId));
}

void EventDetailScreenState::openMap()
{
    if (m_event.location.isEmpty())
        return;
    // An absent opener is handled as a failed one; calling an empty std::function would throw. The
    // full location goes into the search, not the cut text that location() returns.
    if (!m_opener || !m_opener(QUrl(utils::yandexMapsSearchUrl(m_event.location))))
        Q_EMIT message(QStringLiteral("Не удалось открыть карты"), 4000);
}

void EventDetailScreenState::askOrganizer()
{
    const QUrl url = askOrganizerUrl(m_event);
    if (url.isEmpty()) {
        Q_EMIT message(
            QStringLiteral("Не указан email для заявок и вопросов. При публикации мероприятия укажите поле в "
                           "форме автора или укажите контакты организатора в карточке мероприятия."),
            4000);
        return;
    }
    if (!m_opener || !m_opener(url))
        Q_EMIT message(QStringLiteral("Не удалось открыть почтовый клиент"), 4000);
}

void EventDetailScreenState::edit()
{
    // Checked here as well as exposed to the view, so a call without the right does nothing.
    if (m_canManage)
        Q_EMIT navigate(app::AppRoutes::publishingComposeUri(QStringLiteral("event"), m_eventId));
}

void EventDetailScreenState::openNews(const QString &newsId)
{
    Q_EMIT navigate(app::AppRoutes::newsDetailPath(newsId));
}

} // namespace verta::presentation
