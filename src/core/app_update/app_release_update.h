#pragma once

#include "core/app_update/app_release_info.h"
#include "core/app_update/app_windows_updater.h"
#include "core/app_update/update_hand_off.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace verta::router {
class RootNavigator;
}

namespace verta::app_update {

// Compares the latest published release with the installed build and offers it in the update
// dialog ("AppUpdateDialog") on the root navigator. One check runs at a time: a check asked for
// while one runs (a forced one too) is dropped. A release is offered once per process unless the
// check is forced; the dialog of a mandatory update (installed build at least 1 and below the
// release's minimum) cannot be dismissed. Every failure of a check is swallowed. Shared by the
// whole process through appReleaseUpdateProvider; the navigator must outlive it.
class AppReleaseUpdate : public QObject, public std::enable_shared_from_this<AppReleaseUpdate> {
    Q_OBJECT
public:
    using FetchLatest = std::function<QCoro::Task<std::optional<AppReleaseInfo>>()>;

    static const QString kDialogScreen; // "AppUpdateDialog"

    AppReleaseUpdate(FetchLatest fetchLatest, QString installedBuild, router::RootNavigator *navigator,
                     std::chrono::milliseconds navigatorWait = std::chrono::milliseconds(400));

    // The installed build number read as an integer; 0 when it is not one.
    static int installedBuildNumber(const QString &buildNumber);
    // Whether `release` must be installed by a build `installedBuild`.
    static bool isMandatory(int installedBuild, const AppReleaseInfo &release);
    // The arguments the dialog is shown with.
    static QVariantMap dialogArguments(const AppReleaseInfo &release, bool mandatory);

    // The check; completes when it is over (after the dialog closed, when one was shown).
    QCoro::Task<void> checkAndPrompt(bool force = false);
    // The same without waiting for it.
    void checkAndPromptInBackground(bool force = false);

    bool busy() const { return m_busy; }
    std::optional<int> lastPromptedVersionCode() const { return m_lastPromptedVersionCode; }

Q_SIGNALS:
    // A check has begun reading the manifests (not emitted for a dropped check).
    void checkStarted(bool force);
    // The dialog is shown for `versionCode`.
    void dialogShown(int versionCode, bool mandatory);
    // A check has ended, whatever its outcome.
    void checkFinished();

private:
    QCoro::Task<void> runCheck(bool force);

    FetchLatest m_fetchLatest;
    QString m_installedBuild;
    QPointer<router::RootNavigator> m_navigator;
    std::chrono::milliseconds m_navigatorWait;
    bool m_busy = false;
    std::optional<int> m_lastPromptedVersionCode;
};

// The portal's base URL that the release manifests lie below (BrakmoorPortalConfig).
extern const state::Provider<QString> releasePortalBaseUrlProvider;
// The system's hand-off (systemUpdateHandOff); tests override it.
extern const state::Provider<std::shared_ptr<UpdateHandOff>> updateHandOffProvider;
// The installer of the process. Kept alive.
extern const state::Provider<std::shared_ptr<AppWindowsUpdater>> appWindowsUpdaterProvider;
// The release check and prompt of the process, on the process's root navigator. Kept alive.
extern const state::Provider<std::shared_ptr<AppReleaseUpdate>> appReleaseUpdateProvider;

} // namespace verta::app_update
