/*
 * Loads one event's public participants and turns each into a map the view can bind to. Setting
 * the event id queues the first load() for the next turn, and refresh() starts later ones. Each
 * load replaces the whole list, and the strip flag is applied while the rows are built, not when
 * they are read out.
 */
#include "features/applications/ui/controllers/event_participants_state.h"

#include "features/applications/data/applications_api_client.h"
#include "features/applications/data/applications_providers.h"
#include "features/applications/domain/application_form.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::presentation {

EventParticipantsState::EventParticipantsState(QObject *parent) : EventParticipantsState(app::appContainer(), parent) {}

// The address is read once here, which keeps `available` constant for the object's lifetime as its
// property declares.
EventParticipantsState::EventParticipantsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_base(container.read(applications::applicationsApiBaseUrlProvider).trimmed())
{
}

void EventParticipantsState::setEventId(const QString &id)
{
    if (id == m_eventId)
        return;
    m_eventId = id;
    Q_EMIT eventIdChanged();
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Waiting a turn lets the view set `strip` and the final event id before load() uses them.
    QTimer::singleShot(0, this, [this] { async::fireAndForgetOn(this, &EventParticipantsState::load); });
}

// Only the flag changes: rows already built stay as they are until the next load.
void EventParticipantsState::setStrip(bool strip)
{
    if (strip == m_strip)
        return;
    m_strip = strip;
    Q_EMIT eventIdChanged();
}

void EventParticipantsState::refresh()
{
    // m_loading starts as true, so this covers the first read from the moment it is queued as well
    // as any read in progress.
    if (m_loading && m_scheduled)
        return;
    async::fireAndForgetOn(this, &EventParticipantsState::load);
}

QCoro::Task<void> EventParticipantsState::load()
{
    if (m_base.isEmpty()) {
        // Since m_loading starts as true, it must be cleared here or the view would show loading
        // without end.
        m_loading = false;
        m_rows.clear();
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    m_errorText.clear();
    Q_EMIT changed();
    QPointer<EventParticipantsState> self(this);
    QList<QJsonObject> rows;
    std::exception_ptr failure;
    try {
        const applications::ApplicationsApiClient client(m_base);
        QCoro::Task<QList<QJsonObject>> reading = client.getEventParticipantsPublic(m_eventId);
        rows = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be gone after the await, so no member is touched before this test.
    if (!self)
        co_return;
    m_loading = false;
    // The old rows stay visible while a refresh runs and are dropped only now, on failure too.
    m_rows.clear();
    if (failure) {
        if (!m_strip)
            m_errorText = verta::errorText(failure);
        Q_EMIT changed();
        co_return;
    }
    // An answer of 15 rows gives a strip of the first 12; one of 7 is kept whole.
    if (m_strip && rows.size() > 12)
        rows = rows.mid(0, 12);
    for (const QJsonObject &row : std::as_const(rows)) {
        const applications::ParticipantEntry entry = applications::ParticipantEntry::fromJson(row);
        const applications::PodiumEntry podium = applications::PodiumEntry::fromJson(row);
        // Both modes fill the same five keys; the mode changes only where the name comes from.
        m_rows.append(QVariantMap{{QStringLiteral("name"), m_strip ? podium.name : entry.displayName},
                                  {QStringLiteral("initial"), entry.initial},
                                  {QStringLiteral("subtitle"), entry.subtitle},
                                  {QStringLiteral("avatarUrl"), entry.avatarUrl},
                                  {QStringLiteral("pictureUrl"), podium.pictureUrl}});
    }
    Q_EMIT changed();
}

} // namespace verta::presentation
