#pragma once

#include "features/events/data/directus_event.h"
#include "features/events/data/event_card_model.h"
#include "features/events/data/events_repository.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

namespace verta::events {

// Where the catalogue comes from: the repository over the content server and its cache
// (of()), or a test's own functions.
struct EventCatalogSource {
    // The cached catalogue in calendar order; empty when nothing is cached. Makes no request.
    std::function<QList<DirectusEvent>()> cached;
    // The catalogue as the server gives it (EventsRepository::readCatalogue).
    std::function<QCoro::Task<QList<DirectusEvent>>()> read;
    // The local time of the last write of the cached rows; none when never written.
    std::function<std::optional<QDateTime>()> cachedAt;
    // The content server's base URL ("" when not configured), for the logos' addresses.
    QString baseUrl;

    static EventCatalogSource of(EventsRepository repository);
};

// The published event catalogue: every event in calendar order, the segment chosen for the
// list and the cards of that segment, and the time of the cached copy. Owns its source (and so
// the events cache) and the segment (`all` when made; it lives as long as the catalogue).
//
// open() reads the catalogue the first time it is asked for (later calls do nothing); reload()
// ("Повторить", pull to refresh) reads it again, and refresh() does when it was opened (the
// server's catalogue has changed). With cached rows they are shown at once and one read of the
// server follows, whose catalogue (the answer merged into the cached rows) goes straight to the
// cards; a failure of it is logged as "[directus] events background refresh: " and changes
// nothing. Without cached rows the answer is shown when it arrives. A read begun before the
// latest one is dropped when it ends.
//
// `status`: Loading (nothing shown yet), Error (error(), errorMessage; no events) or Ready
// (events(), the cards). A failure stays until a later read ends; a catalogue stays while it is
// read again. `reading`: a read of the server is under way. The cards and the segment's list
// follow setSegment() at once, without a read.
class EventCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(int segment READ segmentIndex NOTIFY segmentChanged)
    Q_PROPERTY(QDateTime cachedAt READ cachedAtOrInvalid NOTIFY cachedAtChanged)
    Q_PROPERTY(verta::events::EventCardModel *cards READ cards CONSTANT)

public:
    enum class Status { Loading, Error, Ready };
    Q_ENUM(Status)

    explicit EventCatalog(EventCatalogSource source, QObject *parent = nullptr);

    Status status() const { return m_status; }
    std::exception_ptr error() const { return m_error; }
    QString errorMessage() const;
    // The whole catalogue in calendar order (none but while Ready).
    const QList<DirectusEvent> &events() const { return m_events; }
    // The events of the chosen segment, in their order.
    QList<DirectusEvent> segmentEvents() const;
    EventCardModel *cards() const { return m_cards; }
    bool reading() const { return m_reading; }
    EventCatalogSegment segment() const { return m_segment; }
    int segmentIndex() const { return int(m_segment); }
    std::optional<QDateTime> cachedAt() const { return m_cachedAt; }
    QDateTime cachedAtOrInvalid() const { return m_cachedAt.value_or(QDateTime()); }

    void open();
    void setSegment(EventCatalogSegment segment);
    // A segment by its number (0 `all` … 3 `archive`); another number changes nothing.
    Q_INVOKABLE void setSegment(int segment);
    Q_INVOKABLE void reload();
    void refresh();

Q_SIGNALS:
    void statusChanged();
    void eventsChanged();
    void segmentChanged();
    void readingChanged();
    void cachedAtChanged();

private:
    static QCoro::Task<void> read(QPointer<EventCatalog> self,
                                  std::function<QCoro::Task<QList<DirectusEvent>>()> reader, quint64 generation,
                                  bool background);
    void start(bool background);
    void show(QList<DirectusEvent> events);
    void fail(std::exception_ptr error);
    void setReading(bool reading);
    void updateCachedAt();
    void updateCards();

    EventCatalogSource m_source;
    EventCardModel *m_cards;
    EventCatalogSegment m_segment = EventCatalogSegment::all;
    bool m_opened = false;
    quint64 m_generation = 0;
    bool m_reading = false;
    Status m_status = Status::Loading;
    std::exception_ptr m_error;
    QList<DirectusEvent> m_events;
    std::optional<QDateTime> m_cachedAt;
};

} // namespace verta::events
