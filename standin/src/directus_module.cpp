/*
 * Answers read requests under the mount path from rows, field rules and picture bytes held in
 * memory. load() fills that state from the data folder, and reset() does so again, dropping
 * whatever the setters changed. handle() picks a route by the path segments and hands item and
 * file reads to itemsList() or item(), which find the collection, parse the query, check its names
 * and let the query functions pick and shape the rows. The rules for a collection sit in maps of
 * their own and are copied in by setCollection(), so the maps have to be filled before the
 * collections are.
 */
#include "directus_module.h"

#include "demo_data.h"
#include "standin_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace standin {

namespace {

// The status goes in twice: into the error, whose JSON leaves it out, and into the HTTP answer.
Answer errorAnswer(int status, const QString &code, const QString &message)
{
    return Answer::json(directus::QueryError{status, code, message}.toJson(), status);
}

Answer errorAnswer(const directus::QueryError &error)
{
    return Answer::json(error.toJson(), error.status);
}

// The one answer for whatever the public role cannot have: a collection, an item or a file that
// does not exist, or that it may not see, and every write.
Answer forbidden()
{
    return errorAnswer(403, QStringLiteral("FORBIDDEN"), QStringLiteral("You don't have permission to access this."));
}

// The union of the keys of all rows, so a field that a single row has still counts as a column. A
// row that is no object adds nothing, and an empty list gives an empty set.
QSet<QString> keysOf(const QJsonArray &rows)
{
    QSet<QString> keys;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            keys.insert(it.key());
    }
    return keys;
}

// Takes the suffix without its dot and in any letter case ("JPG" gives image/jpeg); an unlisted
// one gets the generic binary type.
QByteArray typeForSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return "image/jpeg";
    if (s == QLatin1String("png"))
        return "image/png";
    if (s == QLatin1String("webp"))
        return "image/webp";
    if (s == QLatin1String("svg"))
        return "image/svg+xml";
    if (s == QLatin1String("pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

} // namespace

DirectusModule::DirectusModule(QString dataDir) : m_dir(std::move(dataDir))
{
    load();
}

// Everything is cleared first: setCollection() would otherwise unite the new rows' fields with
// those of the collection it replaces, and an asset whose file is gone would still be served.
void DirectusModule::load()
{
    m_collections.clear();
    m_files = {};
    m_filesFields.clear();
    m_publicFields.clear();
    m_assets.clear();
    const QDir dir(m_dir);
    m_publicRead.clear();
    // Without a readable schema the three maps filled here stay empty: no field is a Files
    // relation, and all rows and fields can be read.
    if (const auto schema = readDemoJson(dir.filePath(QStringLiteral("_schema.json")))) {
        const QJsonObject files = schema->toObject().value(QStringLiteral("files_fields")).toObject();
        for (auto it = files.begin(); it != files.end(); ++it)
            for (const QJsonValue &field : it.value().toArray())
                m_filesFields[it.key()].insert(field.toString());
        const QJsonObject read = schema->toObject().value(QStringLiteral("public_read")).toObject();
        for (auto it = read.begin(); it != read.end(); ++it)
            m_publicRead.insert(it.key(), it.value().toObject());
        const QJsonObject fields = schema->toObject().value(QStringLiteral("public_fields")).toObject();
        // A collection listed with an empty array gets an empty set, meaning no field may be read;
        // one that is not listed gets no entry, meaning all may.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            QSet<QString> names;
            for (const QJsonValue &field : it.value().toArray())
                names.insert(field.toString());
            m_publicFields.insert(it.key(), names);
        }
    }
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        // A leading underscore marks settings, such as the schema read above, rather than rows.
        if (info.fileName().startsWith(QLatin1Char('_')))
            continue;
        QString error;
        const auto json = readDemoJson(info.absoluteFilePath(), &error);
        // A bad file costs its own collection and not the whole load. An empty `error` at this
        // point means the JSON was read but is no list, hence the second text in the message.
        if (!json || !json->isArray()) {
            qCWarning(lcStandin).noquote()
                << QStringLiteral("skipping %1: %2")
                       .arg(info.fileName(), error.isEmpty() ? QStringLiteral("not a JSON list") : error);
            continue;
        }
        // files.json is kept out of m_collections, so collectionNames() does not report it; find()
        // reaches its records under the name directus_files.
        if (info.baseName() == QLatin1String("files")) {
            m_files.rows = json->toArray();
            m_files.fields = keysOf(m_files.rows);
        } else {
            setCollection(info.baseName(), json->toArray());
        }
    }
    const QDir assets(dir.filePath(QStringLiteral("assets")));
    for (const QFileInfo &info : assets.entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        // The id is the file name up to its first dot, so assets/logo.png is served as "logo". A
        // file that cannot be opened is left out, and asset() then draws a picture if there is a
        // file record with that id.
        if (file.open(QIODevice::ReadOnly))
            m_assets.insert(info.baseName(), Asset{file.readAll(), typeForSuffix(info.suffix())});
    }
}

void DirectusModule::reset()
{
    load();
}

// Builds a complete Collection and puts it in place of the old one, so a pointer from an earlier
// find() must not be relied on after this call.
void DirectusModule::setCollection(const QString &name, const QJsonArray &rows, const QStringList &extraFields)
{
    directus::Collection c;
    c.name = name;
    c.filesFields = m_filesFields.value(name);
    c.publicRead = m_publicRead.value(name);
    // Looked up with constFind() because a missing entry must leave publicFields unset (all
    // readable); value() would give an empty set (none readable).
    if (const auto fields = m_publicFields.constFind(name); fields != m_publicFields.constEnd())
        c.publicFields = *fields;
    c.rows = rows;
    c.fields = keysOf(rows);
    // A collection's fields are its schema, not its rows': emptied, it still has them (and reads
    // as an empty list, as the real server's does).
    if (const auto old = m_collections.constFind(name); old != m_collections.constEnd())
        c.fields.unite(old->fields);
    // Adds columns that no row has yet; without them validate() would refuse a sort or filter on
    // such a name.
    for (const QString &f : extraFields)
        c.fields.insert(f);
    m_collections.insert(name, c);
}

// Writes to two places: the map, which setCollection() reads when the rows are next replaced, and
// the live collection, if there is one, so that the next request sees the change. It may be called
// before the collection exists.
void DirectusModule::setFilesField(const QString &collection, const QString &field, bool files)
{
    if (files)
        m_filesFields[collection].insert(field);
    else
        m_filesFields[collection].remove(field);
    if (const auto it = m_collections.find(collection); it != m_collections.end())
        it->filesFields = m_filesFields.value(collection);
}

void DirectusModule::setPublicFields(const QString &collection, const std::optional<QStringList> &fields)
{
    // An empty list and no list differ: the first becomes an empty set and makes every field
    // unreadable, the second lifts the limit.
    std::optional<QSet<QString>> names;
    if (fields)
        names = QSet<QString>(fields->begin(), fields->end());
    if (names)
        m_publicFields.insert(collection, *names);
    else
        m_publicFields.remove(collection);
    if (const auto it = m_collections.find(collection); it != m_collections.end())
        it->publicFields = names;
}

// Drops the rows and the remembered columns but leaves the maps alone: a collection set again
// under this name gets its old Files fields and read rules, while its columns start from the new
// rows.
void DirectusModule::removeCollection(const QString &name)
{
    m_collections.remove(name);
}

// The rows as stored, with Files fields not yet turned into junction rows and no read rule
// applied; an unknown name gives an empty array.
QJsonArray DirectusModule::collection(const QString &name) const
{
    return m_collections.value(name).rows;
}

void DirectusModule::setAsset(const QString &id, const QByteArray &data, const QByteArray &contentType)
{
    m_assets.insert(id, Asset{data, contentType});
}

// The pointer leads into the module's own state and is good until the collections next change.
// Null means an unknown name, which the callers turn into the 403.
const directus::Collection *DirectusModule::find(const QString &name) const
{
    if (name == QLatin1String("directus_files"))
        return &m_files;
    const auto it = m_collections.constFind(name);
    return it == m_collections.constEnd() ? nullptr : &it.value();
}

// The result always holds an answer: a path that fits no route, such as an unknown name under
// "server", falls through the checks to the 404 at the end.
std::optional<Answer> DirectusModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (segments.isEmpty()) {
        if (!read)
            return errorAnswer(404, QStringLiteral("ROUTE_NOT_FOUND"),
                               QStringLiteral("Route %1 doesn't exist.").arg(request.decodedPath()));
        // The server's root sends a browser on to its admin pages.
        Answer a = Answer::text("Found. Redirecting to ./admin", 302);
        a.headers.append({QByteArrayLiteral("Location"), (mountPath() + QStringLiteral("/admin")).toUtf8()});
        return a;
    }
    const QString first = segments.at(0);
    if (first == QLatin1String("admin") && read)
        return Answer::text("<!doctype html><title>Бракмор — контент</title>", 200, "text/html; charset=utf-8");
    if (first == QLatin1String("server") && segments.size() == 2 && read) {
        if (segments.at(1) == QLatin1String("ping"))
            return Answer::text("pong");
        if (segments.at(1) == QLatin1String("health"))
            return Answer::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        if (segments.at(1) == QLatin1String("info"))
            return Answer::json(QJsonObject{
                {QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("project"),
                              QJsonObject{{QStringLiteral("project_name"), QStringLiteral("Бракмор — контент")}}}}}});
    }
    // Writes are turned away before the collection is looked up, so the answer is the same whether
    // or not it exists.
    if (first == QLatin1String("items") && (segments.size() == 2 || segments.size() == 3)) {
        if (!read)
            return forbidden();
        if (segments.size() == 2)
            return itemsList(request, segments.at(1));
        return item(request, segments.at(1), segments.at(2));
    }
    if (first == QLatin1String("files") && read && segments.size() <= 2) {
        if (segments.size() == 1)
            return itemsList(request, QStringLiteral("directus_files"));
        return item(request, QStringLiteral("directus_files"), segments.at(1));
    }
    if (first == QLatin1String("assets") && read && segments.size() == 2)
        return asset(request, segments.at(1));
    return errorAnswer(404, QStringLiteral("ROUTE_NOT_FOUND"),
                       QStringLiteral("Route %1 doesn't exist.").arg(request.decodedPath()));
}

// The order of the checks decides which error wins: an unknown collection is a 403 even with a
// malformed query, and a malformed query is reported before a bad name. Rows are read last, once
// the names have been checked.
Answer DirectusModule::itemsList(const IncomingRequest &request, const QString &name)
{
    const directus::Collection *c = find(name);
    if (!c)
        return forbidden();
    const auto parsed = directus::parseQuery(request.queryItems());
    // get_if gives null when the variant holds the parsed query, so the std::get after this test
    // cannot throw.
    if (const auto *error = std::get_if<directus::QueryError>(&parsed))
        return errorAnswer(*error);
    const auto &query = std::get<directus::ParsedQuery>(parsed);
    if (const auto error = directus::validate(query, *c, name))
        return errorAnswer(*error);
    const auto result = directus::listItems(*c, query);
    if (const auto *error = std::get_if<directus::QueryError>(&result))
        return errorAnswer(*error);
    return Answer::json(std::get<QJsonObject>(result));
}

// Makes the same checks as itemsList() in the same order, so a bad sort name fails here too
// although there is just one row to return.
Answer DirectusModule::item(const IncomingRequest &request, const QString &name, const QString &id)
{
    const directus::Collection *c = find(name);
    if (!c)
        return forbidden();
    const auto parsed = directus::parseQuery(request.queryItems());
    if (const auto *error = std::get_if<directus::QueryError>(&parsed))
        return errorAnswer(*error);
    const auto &query = std::get<directus::ParsedQuery>(parsed);
    if (const auto error = directus::validate(query, *c, name))
        return errorAnswer(*error);
    // Files fields are expanded first, so that the filters and the projection both work on
    // junction rows instead of the stored ids.
    for (const QJsonObject &row : directus::rowsWithJunctions(*c)) {
        // Compared as text because the path segment is text: a stored number 7 matches "7".
        if (directus::idText(row.value(QStringLiteral("id"))) != id)
            continue;
        std::optional<directus::QueryError> filterError;
        // Tested on the full row, before publicColumns() trims it, so the rule may use fields the
        // public cannot read. A hidden row leaves the loop and ends in the same 403 as a missing
        // id.
        if (!c->publicRead.isEmpty() && !directus::matchesFilter(row, c->publicRead, &filterError))
            break;
        if (!query.filter.isEmpty() && !directus::matchesFilter(row, query.filter, &filterError))
            break;
        if (filterError)
            return errorAnswer(*filterError);
        // Unreadable columns are taken out before the query shapes the row, so "*" has just the
        // readable ones to expand to.
        return Answer::json(QJsonObject{
            {QStringLiteral("data"), directus::projectRow(directus::publicColumns(row, *c), query, c->filesFields)}});
    }
    return forbidden();
}

// Looks for real bytes first, then for a file record to draw from. An id with neither gets the
// 403, a fresh answer without the cache header set here.
Answer DirectusModule::asset(const IncomingRequest &request, const QString &id)
{
    Answer a;
    a.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("public, max-age=3600")});
    if (const auto it = m_assets.constFind(id); it != m_assets.constEnd()) {
        a.body = it->data;
        a.contentType = it->contentType;
        return a;
    }
    for (const QJsonValue &v : m_files.rows) {
        const QJsonObject file = v.toObject();
        if (file.value(QStringLiteral("id")).toString() != id)
            continue;
        int width = file.value(QStringLiteral("width")).toInt(640);
        int height = file.value(QStringLiteral("height")).toInt(360);
        // A missing or non-numeric parameter converts to 0, which counts as not asked for, as does
        // a negative one.
        const int askedW = request.queryValue(QStringLiteral("width")).toInt();
        const int askedH = request.queryValue(QStringLiteral("height")).toInt();
        if (askedW > 0 && askedH > 0) {
            width = askedW;
            height = askedH;
        } else if (askedW > 0) {
            // Keeps the proportions, so the height must be worked out before width is overwritten:
            // 640 x 360 with width=320 gives 360 * 320 / 640 = 180. The outer qMax matters for
            // tiny sizes, as width=1 would come to 0 by integer division; the inner one prevents a
            // division by zero.
            height = qMax(1, height * askedW / qMax(1, width));
            width = askedW;
        } else if (askedH > 0) {
            // The same the other way round: height=90 on 640 x 360 gives a width of 640 * 90 / 360
            // = 160.
            width = qMax(1, width * askedH / qMax(1, height));
            height = askedH;
        }
        // The list may be short or absent: at() past the end gives an undefined value, for which
        // toString() returns the fallback colour.
        const QJsonArray colors = file.value(QStringLiteral("colors")).toArray();
        // The seed comes from the id, so repeated requests for a file draw from the same one.
        a.body = makeDemoPicture(width, height, colors.at(0).toString(QStringLiteral("#55606e")),
                                 colors.at(1).toString(QStringLiteral("#c9b48a")), qHash(id));
        a.contentType = "image/png";
        return a;
    }
    return forbidden();
}

} // namespace standin
