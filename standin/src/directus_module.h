#pragma once

#include "directus_query.h"
#include "standin_module.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace standin {

// The content server, read with public access, mounted at "/directus":
//   GET|HEAD /directus                      302 to its admin pages (the reachability probe)
//   GET|HEAD /directus/admin                200, a page
//   GET      /directus/server/ping|health|info
//   GET      /directus/items/<collection>    {"data": [...]} (query parameters: directus_query.h)
//   GET      /directus/items/<collection>/<id>  {"data": {...}}
//   GET      /directus/files[/<id>]          the file records of files.json
//   GET      /directus/assets/<id>           the picture (width/height parameters honoured)
// As for the public role of the content server, whatever cannot be had answers 403 FORBIDDEN:
// a collection, an item or a file that does not exist (or that a filter hides), and every write.
//
// Seeded from a folder: every <name>.json (a list of rows) is the collection <name>; files.json
// lists the files ({"id", "title", "type", "width", "height", "colors": ["#..", "#.."]}), whose
// pictures are drawn unless assets/<id>.<ext> holds the real bytes. _schema.json names the Files
// fields of each collection ("files_fields": {"events": ["gallery"]}; read as directus_query.h
// says), the rows the public role may read ("public_read": {"events": <filter>}; others are
// neither listed nor read by id) and the fields it may read ("public_fields": {"events": [...]};
// a query naming another one is refused with 403 FORBIDDEN, "*" gives the readable ones).
class DirectusModule : public Module {
public:
    explicit DirectusModule(QString dataDir);

    QString mountPath() const override { return QStringLiteral("/directus"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // Replaces (or creates) a collection. The schema is the union of the rows' keys, `extraFields`
    // and the fields the collection had before (a replaced collection keeps them, until reset).
    void setCollection(const QString &name, const QJsonArray &rows, const QStringList &extraFields = {});
    void removeCollection(const QString &name);
    // Makes a field of a collection a Files relation (true) or a plain JSON value (false); kept
    // when the collection is replaced, until the next reset.
    void setFilesField(const QString &collection, const QString &field, bool files);
    // The fields of a collection the public role may read; none: all of them. Kept when the
    // collection is replaced, until the next reset.
    void setPublicFields(const QString &collection, const std::optional<QStringList> &fields);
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
    QHash<QString, QSet<QString>> m_filesFields;
    QHash<QString, QJsonObject> m_publicRead;
    QHash<QString, QSet<QString>> m_publicFields;
    QHash<QString, Asset> m_assets;
};

} // namespace standin
