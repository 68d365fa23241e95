/*
 * Holds what the update dialog displays and runs the installation for it. The setters take in the
 * release's details, startUpdate() passes the address and digest to the shared AppWindowsUpdater,
 * and its callbacks write progress, status and errors back here, each followed by updateChanged().
 * The installation may outlive the dialog, so the callbacks hold only a guarded pointer to this
 * object.
 */
#include "core/app_update/update_dialog_state.h"

#include "core/app_update/app_release_update.h"
#include "core/app_update/app_windows_updater.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::app_update {

const QString AppUpdateDialogState::kFailureText =
    QStringLiteral("Не удалось обновить. Проверьте интернет. Закройте антивирус, если блокирует загрузку.");

namespace {

// Parameters are taken by value so the coroutine frame owns the updater and callbacks for the
// whole attempt, independently of the lambda that called it.
QCoro::Task<void> install(std::shared_ptr<AppWindowsUpdater> updater, QString url, QString sha256,
                          AppWindowsUpdater::ErrorCallback onError, AppWindowsUpdater::ProgressCallback onProgress,
                          AppWindowsUpdater::StatusCallback onStatus)
{
    QCoro::Task<void> installing = updater->installFromUrl(std::move(url), std::move(sha256), std::move(onError),
                                                           std::move(onProgress), std::move(onStatus));
    co_await std::move(installing);
}

} // namespace

AppUpdateDialogState::AppUpdateDialogState(QObject *parent) : AppUpdateDialogState(app::appContainer(), parent) {}

AppUpdateDialogState::AppUpdateDialogState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

// m_updater is set only by startUpdate(), so a dialog in which no update was started cancels
// nothing.
AppUpdateDialogState::~AppUpdateDialogState()
{
    // The dialog is gone: a download it started stops.
    if (m_updater)
        m_updater->cancel();
}

void AppUpdateDialogState::setVersionCode(int value)
{
    // As in the other setters, an equal value emits nothing, which spares bindings a needless
    // re-evaluation.
    if (value == m_versionCode)
        return;
    m_versionCode = value;
    Q_EMIT releaseChanged();
}

void AppUpdateDialogState::setVersionName(const QString &value)
{
    if (value == m_versionName)
        return;
    m_versionName = value;
    Q_EMIT releaseChanged();
}

void AppUpdateDialogState::setNotes(const QString &value)
{
    if (value == m_notes)
        return;
    m_notes = value;
    Q_EMIT releaseChanged();
}

void AppUpdateDialogState::setPackageUrl(const QString &value)
{
    if (value == m_packageUrl)
        return;
    m_packageUrl = value;
    Q_EMIT releaseChanged();
}

void AppUpdateDialogState::setSha256(const QString &value)
{
    if (value == m_sha256)
        return;
    m_sha256 = value;
    Q_EMIT releaseChanged();
}

void AppUpdateDialogState::setMandatory(bool value)
{
    if (value == m_mandatory)
        return;
    m_mandatory = value;
    Q_EMIT releaseChanged();
    // This flag notifies both signals, unlike the other release fields, so bindings that depend on
    // either one are refreshed.
    Q_EMIT updateChanged();
}

QString AppUpdateDialogState::versionText() const
{
    // Name "2.4.0" with code 57 gives "Версия 2.4.0 (сборка 57)".
    return QStringLiteral("Версия ") + m_versionName + QStringLiteral(" (сборка ") + QString::number(m_versionCode)
           + QLatin1Char(')');
}

void AppUpdateDialogState::startUpdate()
{
    // A repeated click during an attempt is ignored; without this, the second call would cancel
    // the first download and start over.
    if (m_downloading)
        return;
    // The state is reset before the installation is launched, so a failure reported at once, such
    // as an empty address, is not overwritten afterwards.
    m_downloading = true;
    m_errorText.clear();
    m_statusText.clear();
    m_progress = 0;
    Q_EMIT updateChanged();

    // Read on first use and kept, so a retry and the destructor act on the same updater.
    if (!m_updater)
        m_updater = m_container.read(appWindowsUpdaterProvider);
    // Becomes null when the dialog is destroyed, which turns late callbacks into no-ops.
    QPointer<AppUpdateDialogState> self(this);
    // The exception itself is ignored: every failure shows the same text. Clearing m_downloading
    // lets the member try again.
    AppWindowsUpdater::ErrorCallback onError = [self](std::exception_ptr) {
        if (!self)
            return;
        self->m_downloading = false;
        self->m_errorText = kFailureText;
        Q_EMIT self->updateChanged();
    };
    AppWindowsUpdater::ProgressCallback onProgress = [self](double percent) {
        if (!self)
            return;
        self->m_progress = percent;
        Q_EMIT self->updateChanged();
    };
    AppWindowsUpdater::StatusCallback onStatus = [self](const QString &text) {
        if (!self)
            return;
        self->m_statusText = text;
        Q_EMIT self->updateChanged();
    };
    // The address and digest are copied here, so later changes to the properties do not affect the
    // attempt under way.
    async::fireAndForget([updater = m_updater, url = m_packageUrl, sha = m_sha256, onError, onProgress, onStatus] {
        return install(updater, url, sha, onError, onProgress, onStatus);
    });
}

} // namespace verta::app_update
