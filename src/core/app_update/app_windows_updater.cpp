/*
 * Takes a package address through validation, download, integrity checks, unpacking and script
 * writing, then starts the script and ends the process. installFromUrl makes the checks that need
 * no network and turns exceptions into callbacks; run does the work and throws at the first step
 * that fails. The order matters: nothing is unpacked before the size and digest checks, and the
 * process exits only after the script has started. m_cancel holds the token of the current
 * attempt, through which cancel() reaches the download.
 */
#include "core/app_update/app_windows_updater.h"

#include "core/app_update/update_package.h"
#include "core/app_update/update_script.h"
#include "core/core_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace verta::app_update {

const QString AppWindowsUpdater::kZipName = QStringLiteral("verta-windows.zip");
const QString AppWindowsUpdater::kPayloadName = QStringLiteral("payload");
const QString AppWindowsUpdater::kScriptName = QStringLiteral("verta_apply_update.bat");

namespace {

http::ClientOptions downloadOptions(const AppWindowsUpdater::Options &options)
{
    http::ClientOptions client;
    client.timeouts.connect = options.connectTimeout;
    client.timeouts.receive = options.receiveTimeout;
    return client;
}

// Rethrowing is the standard way to look inside an exception_ptr, which must not be null here.
// Errors of other types than TransportError count as ordinary failures.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &transport) {
        return transport.kind() == TransportError::Kind::Cancel;
    } catch (...) {
        return false;
    }
}

// Built outside the coroutines (g++ 12 and lambdas made inside a coroutine do not mix well).
http::ProgressCallback percentReporter(AppWindowsUpdater::ProgressCallback onProgress)
{
    return [onProgress = std::move(onProgress)](qint64 received, qint64 total) {
        // Without a known total no percentage can be computed, so nothing is reported. With one,
        // 512 of 2048 bytes gives 25.
        if (onProgress && total > 0)
            onProgress(double(received) / double(total) * 100.0);
    };
}

void say(const AppWindowsUpdater::StatusCallback &onStatus, const QString &text)
{
    if (onStatus)
        onStatus(text);
}

void report(const AppWindowsUpdater::ErrorCallback &onError, std::exception_ptr error)
{
    if (onError)
        onError(std::move(error));
}

} // namespace

AppWindowsUpdater::AppWindowsUpdater(std::shared_ptr<UpdateHandOff> handOff, Options options,
                                     QNetworkAccessManager *manager)
    : m_handOff(std::move(handOff)), m_options(std::move(options)), m_client(downloadOptions(m_options), manager)
{
}

void AppWindowsUpdater::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
    // Dropping the token makes a repeated cancel() do nothing.
    m_cancel.reset();
}

QCoro::Task<void> AppWindowsUpdater::installFromUrl(QString url, QString expectedSha256, ErrorCallback onError,
                                                    ProgressCallback onProgress, StatusCallback onStatus)
{
    const auto self = shared_from_this(); // the attempt outlives a closed dialog
    url = url.trimmed();
    if (url.isEmpty()) {
        report(onError, std::make_exception_ptr(StateError(QStringLiteral("Пустой URL обновления"))));
        co_return;
    }
    if (!isAllowedPackageUrl(url, m_options.portalBaseUrl)) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("package address refused: ") + url;
        report(onError, std::make_exception_ptr(StateError(QStringLiteral("Адрес пакета обновления не разрешён"))));
        co_return;
    }
    const QString appFolder = m_handOff ? m_handOff->applicationFolder() : QString();
    if (appFolder.isEmpty() || !QFileInfo(appFolder).isDir()) {
        report(onError, std::make_exception_ptr(StateError(QStringLiteral("Не удалось определить папку приложения"))));
        co_return;
    }
    // Placed after the checks above, so a refused request leaves a download already in progress
    // untouched.
    cancel();
    http::CancelToken token;
    m_cancel = token;
    try {
        // The digest is brought to trimmed lower case because run() compares it as an exact
        // string.
        QCoro::Task<void> running = run(url, expectedSha256.trimmed().toLower(), token, onProgress, onStatus);
        co_await std::move(running);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Cancellation is a requested outcome, so it is reported as a status and neither logged
        // nor passed to onError.
        if (isCancellation(error)) {
            say(onStatus, QStringLiteral("Отменено"));
        } else {
            qCWarning(lcUpdate).noquote() << QStringLiteral("install failed: ") + errorText(error);
            report(onError, error);
        }
    }
}

// The failures thrown here are turned into callbacks by installFromUrl. The token is given to the
// download alone; the later steps do not consult it.
QCoro::Task<void> AppWindowsUpdater::run(QString url, QString expectedSha256, http::CancelToken cancel,
                                         ProgressCallback onProgress, StatusCallback onStatus)
{
    say(onStatus, QStringLiteral("Загрузка…"));

    const QString workName =
        QStringLiteral("verta_windows_update_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString work = QDir(m_handOff->temporaryFolder()).filePath(workName);
    // Stored before the folder is created, so it names the folder of a failed attempt as well.
    m_lastWorkingFolder = work;
    // The name is unique only to the millisecond, so a leftover with the same name is removed to
    // keep old files out of the payload.
    if (QFileInfo::exists(work) && !QDir(work).removeRecursively())
        throw AppException(QStringLiteral("Не удалось очистить рабочую папку обновления"));
    const QString payload = QDir(work).filePath(kPayloadName);
    // mkpath also creates the parent working folder, which must exist before the ZIP is written
    // into it.
    if (!QDir().mkpath(payload))
        throw AppException(QStringLiteral("Не удалось создать рабочую папку обновления"));

    const QString zipPath = QDir(work).filePath(kZipName);
    http::ProgressCallback progress = percentReporter(onProgress);
    QCoro::Task<http::Response> downloading = m_client.download(url, zipPath, progress, cancel);
    const http::Response response = co_await std::move(downloading);
    const QByteArray declared = response.header(QByteArrayLiteral("Content-Length"));
    bool sized = false;
    const qint64 declaredSize = declared.toLongLong(&sized);
    // A missing or non-numeric Content-Length leaves `sized` false and skips this test. A declared
    // size of 1000 with 900 bytes on disk is an incomplete package.
    if (sized && QFileInfo(zipPath).size() != declaredSize)
        throw AppException(QStringLiteral("Пакет обновления загружен не полностью"));
    if (!expectedSha256.isEmpty() && sha256OfFile(zipPath) != expectedSha256)
        throw AppException(QStringLiteral("Контрольная сумма пакета обновления не совпадает"));

    say(onStatus, QStringLiteral("Распаковка…"));
    extractPackage(zipPath, payload);

    say(onStatus, QStringLiteral("Подготовка установки…"));
    const QString scriptPath = QDir(work).filePath(kScriptName);
    // QSaveFile puts the script in place only on commit(), so a failed write leaves no
    // half-written script under the final name.
    QSaveFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly)
        || script.write(windowsApplyScript(payload, m_handOff->applicationFolder())) < 0 || !script.commit())
        throw AppException(QStringLiteral("Не удалось записать сценарий установки"));

    say(onStatus, QStringLiteral("Перезапуск…"));
    // The last step that can fail the attempt before the process is asked to exit; if the script
    // does not start, the application keeps running.
    if (!m_handOff->startScript(scriptPath))
        throw AppException(QStringLiteral("Не удалось запустить сценарий установки"));
    // The download is over and the script has started, so a dialog closing during the wait finds
    // no token to cancel.
    m_cancel.reset();
    QCoro::Task<void> waiting = async::delay(m_options.exitDelay);
    co_await std::move(waiting);
    m_handOff->exitApplication();
}

} // namespace verta::app_update
