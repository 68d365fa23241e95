#pragma once

#include "directus_query.h"
#include "standin_module.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace standin {

// The content server, read with public access, mounted at "/directus":
//   GET|HEAD /directus                      200 (the server's root; the reachability probe)
//   GET      /directus/server/ping|health|info
//   GET      /directus/items/<collection>    {"data": [...]} (query parameters: directus_query.h)
//   GET      /directus/items/<collection>/<id>  {"data": {...}}, or 404 with an error body
//   GET      /directus/files[/<id>]          the file records of files.json
//   GET      /directus/assets/<id>           the picture (width/height parameters honoured)
// Writes to items are refused (403), as for the public role. Unknown collections answer 403, as
// the content server does for collections the role cannot see.
//
// Seeded from a folder: every <name>.json (a list of rows) is the collection <name>; files.json
// lists the files ({"id", "title", "type", "width", "height", "colors": ["#..", "#.."]}), whose
// pictures are drawn unless assets/<id>.<ext> holds the real bytes.
class DirectusModule : public Module {
public:
    explicit DirectusModule(QString dataDir);

    QString mountPath() const override { return QStringLiteral("/directus"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // Replaces (or creates) a collection. The schema is the union of the rows' keys and `extraFields`.
    void setCollection(const QString &name, const QJsonArray &rows, const QStringList &extraFields = {});
    void removeCollection(const QString &name);
    QJsonArray collection(const QString &name) const;
    bool hasCollection(const QString &name) const { return m_collections.contains(name); }
    QStringList collectionNames() const { return m_collections.keys(); }

    // Serves these bytes under /assets/<id>.
    void setAsset(const QString &id, const QByteArray &data, const QByteArray &contentType);

private:
    struct Asset {
        QByteArray data;
        QByteArray contentType;
    };

    void load();
    Answer itemsList(const IncomingRequest &request, const QString &name);
    Answer item(const IncomingRequest &request, const QString &name, const QString &id);
    Answer asset(const IncomingRequest &request, const QString &id);
    const directus::Collection *find(const QString &name) const;

    QString m_dir;
    QHash<QString, directus::Collection> m_collections;
    directus::Collection m_files;
    QHash<QString, Asset> m_assets;
};

} // namespace standin
