#pragma once

#include "standin_module.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace standin {

class StandinServer;

// What the portal publishes for the desktop build's self-update: three release manifests and the
// files below "/download". Nothing is published at first (every address answers 404); tests and
// the demonstration publish a manifest body (any bytes, JSON or not) and the package files.
struct ReleaseShelf {
    std::optional<QByteArray> apiManifest; // GET /api/public/app-release?platform=windows
    QHash<QString, QByteArray> downloads;  // GET /download/<name>, the two manifests among them
};

// Serves one part of the release shelf: mounted at "/api/public/app-release" it answers the
// manifest of the public API (only for "platform=windows"); mounted at "/download" it answers the
// files by name ("app-release-windows.json", "app-release.json", packages), with Content-Length.
// Both mounts share one shelf; the "/download" one is reached with ReleaseModule::of().
class ReleaseModule : public Module {
public:
    static const QString kApiMount;      // "/api/public/app-release"
    static const QString kDownloadMount; // "/download"

    ReleaseModule(QString mount, std::shared_ptr<ReleaseShelf> shelf);

    QString mountPath() const override { return m_mount; }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    static ReleaseModule *of(const StandinServer &server);

    // Publishes (or with none withdraws) the public API's manifest.
    void setApiManifest(std::optional<QByteArray> body);
    // Publishes (or with none withdraws) a file below "/download".
    void setDownload(const QString &name, std::optional<QByteArray> body);

private:
    QString m_mount;
    std::shared_ptr<ReleaseShelf> m_shelf;
};

} // namespace standin
