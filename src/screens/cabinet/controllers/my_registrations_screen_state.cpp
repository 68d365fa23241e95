/*
 * Turns the provider's registration list into display rows and a screen status. The constructor
 * subscribes, and each provider value goes through show(), which picks the status, counts pending
 * registrations and hands the sorted output of rowsOf() to the row model. refresh() changes no
 * field itself: it invalidates the provider, and the outcome comes back through the same
 * subscription.
 */
#include "screens/cabinet/controllers/my_registrations_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "features/registrations/data/registration_providers.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <algorithm>

namespace verta::presentation {

using registrations::RaceRegistration;
using registrations::RegistrationStatus;

MyRegistrationsScreenState::MyRegistrationsScreenState(QObject *parent)
    : MyRegistrationsScreenState(app::appContainer(), parent)
{
}

MyRegistrationsScreenState::MyRegistrationsScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // FireImmediately delivers the current provider value as well as later ones, so the screen
    // need not wait for a change to get its first status.
    m_sub = m_container.listen(
        registrations::raceRegistrationsByCurrentUserProvider,
        [this](const state::AsyncValue<QList<RaceRegistration>> &v) { show(v); }, state::ListenMode::FireImmediately);
}

QList<RegistrationRow> MyRegistrationsScreenState::rowsOf(const QList<RaceRegistration> &registrations)
{
    QList<RaceRegistration> sorted = registrations;
    // Text comparison gives time order only while the texts share a sortable form: "2024-05-02"
    // goes before "2024-05-01". Equal or absent times keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RaceRegistration &a, const RaceRegistration &b) {
        return a.createdAt.value_or(QString()) > b.createdAt.value_or(QString());
    });
    QList<RegistrationRow> rows;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const RaceRegistration &r = sorted.at(i);
        RegistrationRow row;
        // The index is the sorted position, so two registrations without an id still get distinct
        // keys, such as "#0" and "#3".
        row.key = r.id.isEmpty() ? QStringLiteral("#%1").arg(i) : r.id;
        row.title = r.cabinetTitle();
        row.portalLine = boundedText(r.raceType.label() + QStringLiteral(" · ") + r.email, kShownTextLimit);
        row.detailLine = boundedText((r.eventSlug ? *r.eventSlug : QStringLiteral("—")) + QStringLiteral(" · ")
                                         + (r.createdAt ? *r.createdAt : QStringLiteral("—")),
                                     kShownTextLimit);
        // The id may be stored as a JSON string or a number: 42 goes through QVariant and becomes
        // "42", while a missing entry becomes empty text.
        const QJsonValue eventId = r.participantData.value(QStringLiteral("directus_event_id"));
        const QString idText = eventId.isString() ? eventId.toString() : eventId.toVariant().toString();
        row.catalogEventId = idText.trimmed();
        row.statusValue = r.status.value();
        switch (r.status.member()) {
        case RegistrationStatus::Pending: row.statusTone = 1; break;
        case RegistrationStatus::Approved: row.statusTone = 2; break;
        case RegistrationStatus::Rejected: row.statusTone = 3; break;
        default: row.statusTone = 0; break;
        }
        rows.append(row);
    }
    return rows;
}

void MyRegistrationsScreenState::show(const state::AsyncValue<QList<RaceRegistration>> &value)
{
    // The error is tested first, so it wins over a list held by the same value. Rows and pending
    // count keep their last contents.
    if (value.hasError()) {
        m_status = Status::Error;
        m_errorText = QStringLiteral("Ошибка: ") + userFacingErrorMessage(value.error());
    } else if (const QList<RaceRegistration> *list = value.valueOrNull()) {
        m_errorText.clear();
        m_pending = int(std::count_if(list->cbegin(), list->cend(), [](const RaceRegistration &r) {
            return r.status == RegistrationStatus::Pending;
        }));
        m_rows.setRows(rowsOf(*list));
        m_status = list->isEmpty() ? Status::Empty : Status::List;
    } else {
        // Reached with neither an error nor a list; the earlier rows stay in the model.
        m_status = Status::Loading;
    }
    Q_EMIT changed();
}

void MyRegistrationsScreenState::refresh()
{
    m_container.invalidate(registrations::raceRegistrationsByCurrentUserProvider);
}

QString MyRegistrationsScreenState::eventPath(const QString &eventId) const
{
    return app::AppRoutes::eventDetailPath(eventId);
}

} // namespace verta::presentation
