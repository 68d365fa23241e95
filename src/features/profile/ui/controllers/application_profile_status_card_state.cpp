/*
 * Holds a copy of the last loaded profile and computes the card's properties from it on each read,
 * so no derived value can go stale. Both a provider update and a language change end in
 * contentChanged, the notify signal of the declared properties, which makes QML read them again.
 * While no profile is held, the getters fall back to zero, false or empty results.
 */
#include "features/profile/ui/controllers/application_profile_status_card_state.h"

#include "core/locale/app_locale_controller.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/domain/application_profile_prefill.h"
#include "l10n/app_localizations.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QVariantMap>

namespace verta::presentation {

using profile::ApplicationProfileStatus;
using profile::Profile;

ApplicationProfileStatusCardState::ApplicationProfileStatusCardState(QObject *parent)
    : ApplicationProfileStatusCardState(app::appContainer(), parent)
{
}

ApplicationProfileStatusCardState::ApplicationProfileStatusCardState(state::ProviderContainer &container,
                                                                     QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider))
{
    // The callback captures `this`, so the subscription is held in a member and does not outlive
    // the card. Immediate firing fills m_profile from the provider's current state during
    // construction.
    m_profileSub = m_container.listen(
        profile::unifiedCabinetProfileProvider,
        [this](const state::AsyncValue<Profile> &v) {
            // Only a loaded profile shows the card; none while it loads or after a failure.
            if (v.hasValue() && !v.hasError())
                m_profile = v.value();
            else
                m_profile.reset();
            Q_EMIT contentChanged();
        },
        state::ListenMode::FireImmediately);
    // A language change leaves m_profile alone; the signal is still needed because rows() puts
    // localised text in place of unset values.
    connect(m_locale.get(), &locale::AppLocaleController::changed, this,
            &ApplicationProfileStatusCardState::contentChanged);
}

double ApplicationProfileStatusCardState::progress() const
{
    return m_profile ? ApplicationProfileStatus(*m_profile).progress() : 0.0;
}

bool ApplicationProfileStatusCardState::complete() const
{
    return m_profile && ApplicationProfileStatus(*m_profile).isComplete();
}

QString ApplicationProfileStatusCardState::summary() const
{
    return m_profile ? ApplicationProfileStatus(*m_profile).summary() : QString();
}

QString ApplicationProfileStatusCardState::actionText() const
{
    return m_profile ? ApplicationProfileStatus(*m_profile).actionText() : QString();
}

QVariantList ApplicationProfileStatusCardState::rows() const
{
    return m_profile ? rowsOf(*m_profile, m_locale->shownLanguageCode()) : QVariantList();
}

// Takes the profile and language as arguments and touches no member, so it works without a card. A
// datum without a value gives "set" false and the placeholder as "value", which lets the view tell
// the placeholder from real text.
QVariantList ApplicationProfileStatusCardState::rowsOf(const Profile &profile, const QString &languageCode)
{
    // Looked up once, since the same text serves every unset row.
    const QString notSpecified = l10n::lookupAppLocalizations(languageCode).profileFieldNotSpecified().toLower();
    QVariantList rows;
    for (const ApplicationProfileStatus::Row &row : ApplicationProfileStatus(profile).rows()) {
        rows.append(
            QVariantMap{{QStringLiteral("label"), row.label},
                        {QStringLiteral("value"), row.value ? boundedText(*row.value, kShownTextLimit) : notSpecified},
                        {QStringLiteral("set"), row.value.has_value()}});
    }
    return rows;
}

void ApplicationProfileStatusCardState::edit()
{
    Q_EMIT navigate(QStringLiteral("/profile/edit"));
}

} // namespace verta::presentation
