/*
 * Turns the loading, failed and loaded states of the public statistics into the texts the drawer
 * binds to. The statistics listener and the locale controller both end in the one changed signal,
 * after which QML reads the properties again. The getters look up the language at each read, so no
 * translated text is stored that could go stale.
 */
#include "screens/home/controllers/drawer_public_stats_state.h"

#include "core/locale/app_locale_controller.h"
#include "l10n/app_localizations.h"
#include "platform/state/app_container.h"

namespace verta::presentation {

namespace {

} // namespace

const l10n::AppLocalizations &DrawerPublicStatsState::texts() const
{
    return l10n::lookupAppLocalizations(m_locale->shownLanguageCode());
}

DrawerPublicStatsState::DrawerPublicStatsState(QObject *parent) : DrawerPublicStatsState(app::appContainer(), parent) {}

DrawerPublicStatsState::DrawerPublicStatsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider))
{
    connect(m_locale.get(), &locale::AppLocaleController::changed, this, &DrawerPublicStatsState::changed);
    // Firing at once replaces the initial loading state with what the provider already holds.
    m_statsSub = m_container.listen(
        stats::publicStatsProvider,
        [this](const state::AsyncValue<stats::PublicStats> &value) {
            // A failure shows the heading with every value missing.
            m_loading = value.isLoading() && !value.hasValue();
            // A reload that still carries counters keeps the lines on screen, since m_loading
            // stays false. An error empties them even if an older value comes with it.
            m_stats = value.hasValue() && !value.hasError() ? value.value() : stats::PublicStats{};
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately);
}

QString DrawerPublicStatsState::loadingText() const
{
    return texts().commonLoading();
}

QString DrawerPublicStatsState::heading() const
{
    return texts().statsEcosystem();
}

QStringList DrawerPublicStatsState::lines() const
{
    return linesFor(m_stats, m_locale->shownLanguageCode());
}

QStringList DrawerPublicStatsState::linesFor(const stats::PublicStats &stats, const QString &languageCode)
{
    const l10n::AppLocalizations &t = l10n::lookupAppLocalizations(languageCode);
    const QString separator = QStringLiteral(": ");
    return {
        t.statsRegistered() + separator + stats::formatPublicStatsCounter(stats.registeredUsers),
        t.statsEventApplications() + separator + stats::formatPublicStatsCounter(stats.eventApplications),
        t.statsNewsViews() + separator + stats::formatPublicStatsCounter(stats.newsViews),
    };
}

} // namespace verta::presentation
