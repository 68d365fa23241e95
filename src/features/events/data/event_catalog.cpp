/*
 * Holds the event catalogue's state and turns it into cards for the chosen segment. reload() shows
 * any cached rows, then start() launches read(), which ends in show() or fail(). Both rebuild the
 * cards through updateCards(), as a change of segment does. A generation number shared by start()
 * and read() decides which read may still change the state.
 */
#include "features/events/data/event_catalog.h"

#include "core/core_logging.h"
#include "core/errors/error_texts.h"
#include "core/utils/event_date_texts.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

namespace verta::events {

EventCatalogSource EventCatalogSource::of(EventsRepository repository)
{
    EventCatalogSource source;
    // Each function captures its own copy of the repository, so the source stays usable after the
    // argument of of() is gone.
    source.cached = [repository] {
        return EventsRepository::_mapAndSortEvents(repository.cache().loadEventsJson().value_or(QList<QJsonObject>()));
    };
    source.read = [repository] { return repository.readCatalogue(); };
    source.cachedAt = [repository] { return repository.cache().eventsCachedAt(); };
    const std::optional<QString> base = repository.client() ? repository.client()->config().baseUrl() : std::nullopt;
    source.baseUrl = base.value_or(QString());
    return source;
}

EventCatalog::EventCatalog(EventCatalogSource source, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_cards(new EventCardModel(this))
{
    // Read here so that the cache time is available before open() is called.
    updateCachedAt();
}

QString EventCatalog::errorMessage() const
{
    return m_error ? userFacingErrorMessage(m_error) : QString();
}

QList<DirectusEvent> EventCatalog::segmentEvents() const
{
    return filterEventsBySegment(m_events, m_segment);
}

void EventCatalog::open()
{
    if (!m_opened)
        reload();
}

void EventCatalog::setSegment(EventCatalogSegment segment)
{
    if (segment == m_segment)
        return;
    m_segment = segment;
    updateCards();
    Q_EMIT segmentChanged();
}

void EventCatalog::setSegment(int segment)
{
    // The range is checked before the cast, so a number from QML such as -1 or 4 never becomes an
    // enum value without a name.
    if (segment < int(EventCatalogSegment::all) || segment > int(EventCatalogSegment::archive))
        return;
    setSegment(EventCatalogSegment(segment));
}

void EventCatalog::refresh()
{
    if (m_opened)
        reload();
}

void EventCatalog::reload()
{
    // Set before the outcome is known: after a failed first read open() does nothing, and only
    // reload() or refresh() tries again.
    m_opened = true;
    QList<DirectusEvent> cached = m_source.cached ? m_source.cached() : QList<DirectusEvent>();
    if (!cached.isEmpty()) {
        show(std::move(cached));
        start(true);
        return;
    }
    start(false);
}

void EventCatalog::start(bool background)
{
    // The counter rises with each start. If read 1 is still running when a reload starts read 2,
    // read 1 ends with 1 against 2 and returns without touching the state, so `reading` stays true
    // until read 2 ends.
    setReading(true);
    async::fireAndForget([self = QPointer<EventCatalog>(this), reader = m_source.read, generation = ++m_generation,
                          background] { return read(self, reader, generation, background); });
}

// Static, with its arguments held by value in the coroutine, because the catalogue may be
// destroyed while the read is suspended; `self` is then null on resuming.
QCoro::Task<void> EventCatalog::read(QPointer<EventCatalog> self,
                                     std::function<QCoro::Task<QList<DirectusEvent>>()> reader, quint64 generation,
                                     bool background)
{
    QList<DirectusEvent> events;
    std::exception_ptr failure;
    try {
        // Called inside the try block, so an exception thrown while making the task is handled
        // like one thrown while awaiting it.
        QCoro::Task<QList<DirectusEvent>> reading = reader();
        events = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && background)
        qCWarning(lcDirectus).noquote() << QStringLiteral("events background refresh: ") + errorText(failure);
    // A retry since: that read shows its own.
    if (!self || self->m_generation != generation)
        co_return;
    self->updateCachedAt();
    if (!failure)
        self->show(std::move(events));
    else if (!background)
        self->fail(failure);
    self->setReading(false);
}

void EventCatalog::show(QList<DirectusEvent> events)
{
    // Compared before the move below, which empties `events`. A server answer equal to the cached
    // list thus emits no eventsChanged.
    const bool changed = events != m_events;
    m_events = std::move(events);
    const bool statusChanges = m_status != Status::Ready;
    m_status = Status::Ready;
    m_error = nullptr;
    // The cards and all fields are updated before the signals, so a slot that reads the catalogue
    // back finds status, events and cards in agreement.
    updateCards();
    if (statusChanges)
        Q_EMIT statusChanged();
    if (changed)
        Q_EMIT eventsChanged();
}

void EventCatalog::fail(std::exception_ptr error)
{
    const bool hadEvents = !m_events.isEmpty();
    m_events.clear();
    m_error = error;
    m_status = Status::Error;
    // With m_events now empty, this removes the old cards too.
    updateCards();
    Q_EMIT statusChanged();
    if (hadEvents)
        Q_EMIT eventsChanged();
}

void EventCatalog::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    Q_EMIT readingChanged();
}

void EventCatalog::updateCachedAt()
{
    const std::optional<QDateTime> at = m_source.cachedAt ? m_source.cachedAt() : std::nullopt;
    if (at == m_cachedAt)
        return;
    m_cachedAt = at;
    Q_EMIT cachedAtChanged();
}

void EventCatalog::updateCards()
{
    // Segment and status label both use the current date at this moment. Cards built before
    // midnight keep their labels until the next show(), fail() or change of segment, while
    // segmentEvents() filters anew at each call.
    const QList<DirectusEvent> shown = segmentEvents();
    QList<EventCard> cards;
    cards.reserve(shown.size());
    for (const DirectusEvent &e : shown) {
        cards.append(EventCard{
            e.id, boundedText(e.title, kShownTextLimit), catalogStatusLabelRu(e),
            e.organizerKind == QStringLiteral("third_party"), utils::formatDirectusEventDateRange(e.dateFrom, e.dateTo),
            boundedText(e.location, kShownTextLimit), e.logoUrl(m_source.baseUrl).value_or(QString())});
    }
    m_cards->setCards(cards);
}

} // namespace verta::events
