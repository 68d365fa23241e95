/*
 * Runs one release check from fetch to closed dialog and wires the process-wide objects for it.
 * checkAndPrompt guards the run with m_busy and swallows its failures, while runCheck fetches the
 * release, compares it with the installed build, waits for the navigator if needed and shows the
 * dialog. The guard stays set until the dialog closes, so checks requested while it is open are
 * dropped. The providers at the end supply the portal address, the hand-off, the installer and the
 * check itself.
 */
#include "core/app_update/app_release_update.h"

#include "core/app_update/app_release_check.h"
#include "core/config/brakmoor_portal_config.h"
#include "platform/appinfo/app_version_info.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"

namespace verta::app_update {

const QString AppReleaseUpdate::kDialogScreen = QStringLiteral("AppUpdateDialog");

namespace {

// Dismissibility and the "mandatory" argument come from the same flag, so the navigator and the
// dialog's content agree on whether the member may decline.
router::DialogSpec dialogSpec(const AppReleaseInfo &release, bool mandatory)
{
    router::DialogSpec spec;
    spec.title = QStringLiteral("Доступна новая версия");
    spec.screen = AppReleaseUpdate::kDialogScreen;
    spec.arguments = AppReleaseUpdate::dialogArguments(release, mandatory);
    spec.dismissible = !mandatory;
    return spec;
}

// Taking the shared pointer by value keeps it in the coroutine frame, so the update object lives
// until the check ends, even after the lambda that started it is gone.
QCoro::Task<void> checkIn(std::shared_ptr<AppReleaseUpdate> update, bool force)
{
    QCoro::Task<void> checking = update->checkAndPrompt(force);
    co_await std::move(checking);
}

} // namespace

AppReleaseUpdate::AppReleaseUpdate(FetchLatest fetchLatest, QString installedBuild, router::RootNavigator *navigator,
                                   std::chrono::milliseconds navigatorWait)
    : m_fetchLatest(std::move(fetchLatest)), m_installedBuild(std::move(installedBuild)), m_navigator(navigator),
      m_navigatorWait(navigatorWait)
{
}

int AppReleaseUpdate::installedBuildNumber(const QString &buildNumber)
{
    bool ok = false;
    // Surrounding spaces are accepted, but a value such as "12a" is not a number and gives 0.
    const int value = buildNumber.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool AppReleaseUpdate::isMandatory(int installedBuild, const AppReleaseInfo &release)
{
    // A build number of 0 means it could not be read, and such a build is never forced. With a
    // minimum of 13, build 12 must update, while 13 and 0 need not.
    return installedBuild >= 1 && installedBuild < release.minSupported;
}

QVariantMap AppReleaseUpdate::dialogArguments(const AppReleaseInfo &release, bool mandatory)
{
    return {{QStringLiteral("versionCode"), release.versionCode},
            {QStringLiteral("versionName"), release.versionName},
            {QStringLiteral("notes"), release.notes},
            {QStringLiteral("packageUrl"), release.packageUrl},
            {QStringLiteral("sha256"), release.sha256},
            {QStringLiteral("mandatory"), mandatory}};
}

void AppReleaseUpdate::checkAndPromptInBackground(bool force)
{
    // shared_from_this() requires that the object is already owned by a shared_ptr, as the one
    // made by appReleaseUpdateProvider is.
    async::fireAndForget([self = shared_from_this(), force] { return checkIn(self, force); });
}

QCoro::Task<void> AppReleaseUpdate::checkAndPrompt(bool force)
{
    if (m_busy)
        co_return;
    m_busy = true;
    // Keeps the object alive across the suspension, since m_busy and the signal are still used
    // after it.
    const auto self = shared_from_this();
    // Catching everything here guarantees that m_busy is cleared and checkFinished() emitted; an
    // escaping exception would block all later checks.
    try {
        QCoro::Task<void> running = runCheck(force);
        co_await std::move(running);
    } catch (...) {
        // A check never fails its caller.
    }
    m_busy = false;
    Q_EMIT checkFinished();
}

QCoro::Task<void> AppReleaseUpdate::runCheck(bool force)
{
    Q_EMIT checkStarted(force);
    if (!m_fetchLatest)
        co_return;
    QCoro::Task<std::optional<AppReleaseInfo>> reading = m_fetchLatest();
    const std::optional<AppReleaseInfo> release = co_await std::move(reading);
    if (!release || release->versionCode < 1)
        co_return;
    const int installed = installedBuildNumber(m_installedBuild);
    const bool mandatory = isMandatory(installed, *release);
    // A mandatory release is offered even when its code is not newer: build 15 with release 15 and
    // a minimum of 16 still gets the dialog. An unreadable build counts as 0 and is offered any
    // valid release.
    if (installed >= release->versionCode && !mandatory)
        co_return;
    // Compares for equality, so a release with another code is offered again without force.
    // Mandatory releases are subject to this limit too.
    if (!force && m_lastPromptedVersionCode == release->versionCode)
        co_return;
    // The navigator may not be attached yet when an early check finishes, so it gets one wait
    // before the check gives up.
    if (!m_navigator || !m_navigator->hasContext()) {
        QCoro::Task<void> waiting = async::delay(m_navigatorWait);
        co_await std::move(waiting);
        // The navigator is tested again in full because the QPointer may have become null during
        // the wait.
        if (!m_navigator || !m_navigator->hasContext())
            co_return;
    }
    // Recorded only once the dialog can be shown, so a check that gave up above leaves the release
    // to be offered by a later one.
    m_lastPromptedVersionCode = release->versionCode;
    const router::DialogSpec spec = dialogSpec(*release, mandatory);
    QCoro::Task<QVariant> showing = m_navigator->showDialog(spec);
    // Emitted before the await, which lasts until the dialog closes.
    Q_EMIT dialogShown(release->versionCode, mandatory);
    co_await std::move(showing);
}

const state::Provider<QString> releasePortalBaseUrlProvider{
    QStringLiteral("releasePortalBaseUrlProvider"), [](state::Ref) { return config::BrakmoorPortalConfig::baseUrl(); }};

const state::Provider<std::shared_ptr<UpdateHandOff>> updateHandOffProvider{
    QStringLiteral("updateHandOffProvider"), [](state::Ref) { return systemUpdateHandOff(); }};

const state::Provider<std::shared_ptr<AppWindowsUpdater>> appWindowsUpdaterProvider{
    QStringLiteral("appWindowsUpdaterProvider"),
    [](state::Ref ref) {
        AppWindowsUpdater::Options options;
        options.portalBaseUrl = ref.watch(releasePortalBaseUrlProvider);
        return std::make_shared<AppWindowsUpdater>(ref.watch(updateHandOffProvider), options);
    },
    state::Lifetime::KeepAlive};

const state::Provider<std::shared_ptr<AppReleaseUpdate>> appReleaseUpdateProvider{
    QStringLiteral("appReleaseUpdateProvider"),
    [](state::Ref ref) {
        const AppReleaseCheck check(ref.watch(releasePortalBaseUrlProvider));
        // The check is captured by value because the local one ends with this factory, while the
        // fetch function is kept for the updater's lifetime.
        AppReleaseUpdate::FetchLatest fetch = [check] { return check.fetchLatest(); };
        return std::make_shared<AppReleaseUpdate>(std::move(fetch), appinfo::AppVersionInfo::current().buildNumber,
                                                  router::AppNavigation::processRootNavigator());
    },
    state::Lifetime::KeepAlive};

} // namespace verta::app_update
