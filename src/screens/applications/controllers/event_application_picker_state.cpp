/*
 * Turns the published event catalogue into two lists for QML, open and closed registrations, plus
 * a status and an error text. The constructor connects to the catalogue's signals; each signal
 * maps its status to an AsyncValue and hands that to show(), which rebuilds the whole picture and
 * emits `changed`. reload() only asks the catalogue to read again, so its outcome comes back
 * through those same connections.
 */
#include "screens/applications/controllers/event_application_picker_state.h"

#include "core/constants/app_routes.h"
#include "features/applications/domain/application_form.h"
#include "features/events/data/events_providers.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

namespace verta::presentation {

using events::DirectusEvent;

EventApplicationPickerState::EventApplicationPickerState(QObject *parent)
    : EventApplicationPickerState(app::appContainer(), parent)
{
}

EventApplicationPickerState::EventApplicationPickerState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    const std::shared_ptr<events::EventCatalog> catalog = m_container.read(events::publishedDirectusEventsProvider);
    // The lambda holds a raw pointer because it is stored in the catalogue's own connections: a
    // shared pointer there would make the catalogue keep itself alive.
    const auto showCatalog = [this, catalog = catalog.get()] {
        using CatalogStatus = events::EventCatalog::Status;
        if (catalog->status() == CatalogStatus::Ready)
            show(state::AsyncValue<QList<DirectusEvent>>::data(catalog->events()));
        else if (catalog->status() == CatalogStatus::Error)
            show(state::AsyncValue<QList<DirectusEvent>>::error(catalog->error()));
        else
            show(state::AsyncValue<QList<DirectusEvent>>::loading());
    };
    connect(catalog.get(), &events::EventCatalog::statusChanged, this, showCatalog);
    connect(catalog.get(), &events::EventCatalog::eventsChanged, this, showCatalog);
    // The registrations open now: the catalogue is read again (its cached list shown at once).
    catalog->reload();
    // Called directly as well, since a catalogue that is already Ready may emit nothing, which
    // would leave the default Loading on screen.
    showCatalog();
}

void EventApplicationPickerState::reload()
{
    m_container.read(events::publishedDirectusEventsProvider)->reload();
}

QString EventApplicationPickerState::applicationPath(const QString &eventId) const
{
    return app::AppRoutes::eventApplicationPath(eventId);
}

void EventApplicationPickerState::show(const state::AsyncValue<QList<DirectusEvent>> &value)
{
    // Cleared before the branches, so an error or a loading pass leaves no entries or error text
    // from the previous one.
    m_open.clear();
    m_closed.clear();
    m_errorText.clear();
    if (value.hasError()) {
        m_status = Status::Error;
        m_errorText = QStringLiteral("Ошибка: ") + verta::errorText(value.error());
    } else if (const QList<DirectusEvent> *list = value.valueOrNull()) {
        QList<DirectusEvent> open;
        for (const DirectusEvent &e : *list) {
            if (applications::isRegistrationOpenForPicker(e)) {
                open.append(e);
                continue;
            }
            m_closed.append(QVariantMap{{QStringLiteral("eventId"), e.id},
                                        {QStringLiteral("title"), e.title},
                                        {QStringLiteral("subtitle"), QStringLiteral("Регистрация недоступна")}});
        }
        // Compares text, not dates: "2025-02-01" comes before "2025-10-01", and an empty start
        // comes first. Being stable, it keeps catalogue order for equal starts.
        std::stable_sort(open.begin(), open.end(), [](const DirectusEvent &a, const DirectusEvent &b) {
            return QString::compare(a.dateFrom, b.dateFrom, Qt::CaseSensitive) < 0;
        });
        for (const DirectusEvent &e : std::as_const(open)) {
            QString subtitle = e.dateFrom;
            if (!e.dateTo.isEmpty())
                subtitle += QStringLiteral(" — ") + e.dateTo;
            m_open.append(QVariantMap{{QStringLiteral("eventId"), e.id},
                                      {QStringLiteral("title"), e.title},
                                      {QStringLiteral("subtitle"), subtitle}});
        }
        // Empty describes the whole catalogue: with one closed event and no open one the status is
        // still List.
        m_status = list->isEmpty() ? Status::Empty : Status::List;
    } else {
        m_status = Status::Loading;
    }
    Q_EMIT changed();
}

} // namespace verta::presentation
