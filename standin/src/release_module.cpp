/*
 * Publishes a release manifest and package files from a shared in-memory shelf, with the mount
 * path deciding which of the two an instance serves; the setters change the shelf, handle() reads
 * it, and an answer of none leaves the request to the server.
 */
#include "release_module.h"

#include "standin_server.h"

namespace standin {

const QString ReleaseModule::kApiMount = QStringLiteral("/api/public/app-release");
const QString ReleaseModule::kDownloadMount = QStringLiteral("/download");

ReleaseModule::ReleaseModule(QString mount, std::shared_ptr<ReleaseShelf> shelf)
    : m_mount(std::move(mount)), m_shelf(std::move(shelf))
{
}

// Empties the shelf in place, not by pointing at a new one, so the module on the other mount sees
// it too.
void ReleaseModule::reset()
{
    *m_shelf = ReleaseShelf{};
}

ReleaseModule *ReleaseModule::of(const StandinServer &server)
{
    // Null when another kind of module sits at that mount.
    return dynamic_cast<ReleaseModule *>(server.moduleAt(kDownloadMount));
}

void ReleaseModule::setApiManifest(std::optional<QByteArray> body)
{
    m_shelf->apiManifest = std::move(body);
}

void ReleaseModule::setDownload(const QString &name, std::optional<QByteArray> body)
{
    if (body)
        m_shelf->downloads.insert(name, *body);
    else
        m_shelf->downloads.remove(name);
}

std::optional<Answer> ReleaseModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (request.method != "GET" && request.method != "HEAD")
        return Answer::text("Use GET.", 405);
    if (m_mount == kApiMount) {
        if (!segments.isEmpty() || request.queryValue(QStringLiteral("platform")) != QLatin1String("windows")
            || !m_shelf->apiManifest)
            return std::nullopt;
        return Answer::text(*m_shelf->apiManifest, 200, QByteArrayLiteral("application/json"));
    }
    if (segments.size() != 1)
        return std::nullopt;
    // Names match exactly, and an unpublished one gets no answer here.
    const auto found = m_shelf->downloads.constFind(segments.first());
    if (found == m_shelf->downloads.constEnd())
        return std::nullopt;
    const bool json = segments.first().endsWith(QLatin1String(".json"));
    return Answer::text(found.value(), 200,
                        json ? QByteArrayLiteral("application/json") : QByteArrayLiteral("application/zip"));
}

} // namespace standin
