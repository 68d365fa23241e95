#pragma once

#include "core/app_update/update_hand_off.h"
#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace verta::app_update {

// Installs a release package: downloads the ZIP into a fresh working folder
// ("verta_windows_update_<ms since the epoch>" in the temporary folder), checks it, unpacks it
// into its "payload" folder, writes "verta_apply_update.bat" beside it and hands over to that
// script through the UpdateHandOff, then ends the process 400 ms later.
//
// Checks before anything is handed over: the package address is https or of the portal's own
// origin; the download has connect and receive time-outs and must arrive whole; the file's SHA-256
// equals the manifest's when the manifest gives one; every archive entry lies inside the payload
// folder, is no link and its checksum matches. The installed program is touched only by the script,
// so a failure at any step before it leaves the installation as it was.
//
// Outcomes go to the callbacks only: onError with the failure (an AppException or StateError, a
// TransportError for the download); a cancelled download reports the status "Отменено" instead.
// One download runs at a time: starting another, or cancel(), cancels the one in progress.
// Shared by the update dialogs of the process (through appWindowsUpdaterProvider).
class AppWindowsUpdater : public std::enable_shared_from_this<AppWindowsUpdater> {
public:
    struct Options {
        QString portalBaseUrl;
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
        std::chrono::milliseconds receiveTimeout{std::chrono::seconds(30)};
        std::chrono::milliseconds exitDelay{400};
    };
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using ProgressCallback = std::function<void(double percent)>;
    using StatusCallback = std::function<void(const QString &)>;

    static const QString kZipName;     // "verta-windows.zip"
    static const QString kPayloadName; // "payload"
    static const QString kScriptName;  // "verta_apply_update.bat"

    AppWindowsUpdater(std::shared_ptr<UpdateHandOff> handOff, Options options,
                      QNetworkAccessManager *manager = nullptr);

    // `expectedSha256` is the manifest's digest (empty: none given). Completes when the attempt
    // has ended; on success the process is asked to end.
    QCoro::Task<void> installFromUrl(QString url, QString expectedSha256, ErrorCallback onError,
                                     ProgressCallback onProgress, StatusCallback onStatus);
    void cancel();

    // The working folder of the latest attempt (empty before the first).
    QString lastWorkingFolder() const { return m_lastWorkingFolder; }

private:
    QCoro::Task<void> run(QString url, QString expectedSha256, http::CancelToken cancel, ProgressCallback onProgress,
                          StatusCallback onStatus);

    std::shared_ptr<UpdateHandOff> m_handOff;
    Options m_options;
    http::HttpClient m_client;
    std::optional<http::CancelToken> m_cancel;
    QString m_lastWorkingFolder;
};

} // namespace verta::app_update
