/*
 * Answers shop requests from JSON rows held in memory, which reset() loads from one file and later
 * requests read or extend. handle() picks the route from the path segments: pictures are answered
 * before the token is looked at, and the row lists need a verified token whose sub is the member
 * id. A posted listing passes through createListing(), which checks the fields, counts the
 * member's rows and asks isAdmin() about the limit before it appends to m_flea. Rows are held with
 * the image addresses they were loaded with, and the host is put in while a list is being
 * answered.
 */
#include "shop_module.h"

#include "demo_data.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"
#include "standin_server.h"

#include <QUuid>
#include <cmath>

namespace standin {

namespace {

Answer errorAnswer(int status, const QString &code, const QString &message)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}, {QStringLiteral("message"), message}}, status);
}

// Image addresses beginning with "/" become absolute on the host the request went to.
QJsonArray withAbsoluteImages(const QJsonArray &rows, const IncomingRequest &request)
{
    const QString host = QString::fromUtf8(request.header("host"));
    QJsonArray out;
    for (const QJsonValue &v : rows) {
        // toObject() gives a copy, so the held rows keep their relative addresses and the next
        // request can come in under another host name.
        QJsonObject row = v.toObject();
        const QJsonValue urls = row.value(QStringLiteral("image_urls"));
        // Without a Host header there is nothing to build an address from, so the row goes out
        // unchanged.
        if (urls.isArray() && !host.isEmpty()) {
            QJsonArray absolute;
            for (const QJsonValue &u : urls.toArray()) {
                const QString text = u.toString();
                absolute.append(text.startsWith(QLatin1Char('/')) ? QJsonValue(QStringLiteral("http://") + host + text)
                                                                  : u);
            }
            row.insert(QStringLiteral("image_urls"), absolute);
        }
        out.append(row);
    }
    return out;
}

} // namespace

ShopModule::ShopModule(QString dataDir) : m_dir(std::move(dataDir))
{
    // m_dir is already set by the initialiser list, which reset() relies on to find its file.
    reset();
}

ShopModule *ShopModule::of(const StandinServer &server)
{
    // The path has to stay equal to mountPath(). The cast gives null when no module, or one of
    // another type, is found there, so callers must check the result.
    return dynamic_cast<ShopModule *>(server.moduleAt(QStringLiteral("/api/shop/v1")));
}

void ShopModule::reset()
{
    // Everything is emptied before the file is read, so a failed read leaves an empty shop rather
    // than rows from before the reset.
    m_rental = {};
    m_offers = {};
    m_flea = {};
    m_images.clear();
    m_nextId = 1;
    QString error;
    const auto json = readDemoJson(m_dir + QStringLiteral("/shop.json"), &error);
    if (!json || !json->isObject()) {
        qCWarning(lcStandin).noquote() << QStringLiteral("shop without demo rows: ")
                                              + (error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        return;
    }
    const QJsonObject data = json->toObject();
    m_rental = data.value(QStringLiteral("rental")).toArray();
    m_offers = data.value(QStringLiteral("special_offers")).toArray();
    m_flea = data.value(QStringLiteral("flea")).toArray();
    const QJsonObject images = data.value(QStringLiteral("images")).toObject();
    for (auto it = images.begin(); it != images.end(); ++it) {
        QStringList colours;
        // A value that is no array gives an empty colour list. The name is still known then, and
        // image() falls back to its default colours.
        for (const QJsonValue &c : it.value().toArray())
            colours.append(c.toString());
        m_images.insert(it.key(), colours);
    }
    // Numbering goes on after the seeded rows: with 4 rows loaded, the next listing is "flea-5".
    // This expects the seeded ids to stay within flea-1 to flea-4.
    m_nextId = int(m_flea.size()) + 1;
}

std::optional<Answer> ShopModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // This branch stands before the token check, so a picture can be loaded by a plain image
    // request that carries no Authorization header.
    if (segments.size() == 2 && segments.first() == QLatin1String("images")) {
        if (request.method != "GET" && request.method != "HEAD")
            return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET."));
        return image(segments.at(1));
    }
    if (segments.size() != 1)
        return std::nullopt;
    const QString what = segments.first();
    // Unknown names leave with nullopt before the token is checked, so they don't turn into a 401.
    if (what != QLatin1String("rental") && what != QLatin1String("special-offers") && what != QLatin1String("flea"))
        return std::nullopt;

    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in to use the shop."));

    // Creating a listing has to be picked out before the GET check below, which answers 405 to a
    // POST on the other two lists.
    if (what == QLatin1String("flea") && request.method == "POST")
        return createListing(request, claims->sub);
    if (request.method != "GET")
        return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET."));
    if (what == QLatin1String("rental"))
        return Answer::json(QJsonObject{{QStringLiteral("data"), withAbsoluteImages(m_rental, request)}});
    if (what == QLatin1String("special-offers"))
        return Answer::json(QJsonObject{{QStringLiteral("data"), withAbsoluteImages(m_offers, request)}});

    // The flea market: published listings and the member's own drafts, newest first.
    QJsonArray shown;
    // createListing() appends, so walking from the end gives newest first. The index is signed: an
    // empty list starts at -1 and the loop doesn't run.
    for (qsizetype i = m_flea.size() - 1; i >= 0; --i) {
        const QJsonObject row = m_flea.at(i).toObject();
        if (row.value(QStringLiteral("status")).toString() == QLatin1String("published")
            || row.value(QStringLiteral("user_id")).toString() == claims->sub)
            shown.append(row);
    }
    return Answer::json(QJsonObject{{QStringLiteral("data"), withAbsoluteImages(shown, request)}});
}

// Looks the role up in the profiles table on every call, so a changed role counts from the next
// request. A missing module, table or profile means no administrator, and the limit then applies.
bool ShopModule::isAdmin(const QString &userId) const
{
    RestModule *rest = RestModule::of(server());
    if (!rest || !rest->hasTable(QStringLiteral("profiles")))
        return false;
    const QJsonArray profiles = rest->rows(QStringLiteral("profiles"));
    for (const QJsonValue &v : profiles) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("id")).toString() == userId)
            return p.value(QStringLiteral("role")).toString() == QLatin1String("admin");
    }
    return false;
}

Answer ShopModule::createListing(const IncomingRequest &request, const QString &userId)
{
    const QJsonValue body = request.json();
    if (!body.isObject())
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("The body must be a JSON object."));
    const QJsonObject fields = body.toObject();
    const QJsonValue title = fields.value(QStringLiteral("title"));
    const QJsonValue description = fields.value(QStringLiteral("description"));
    const QJsonValue price = fields.value(QStringLiteral("price"));
    // A missing or non-text status becomes an empty string here and is refused by the check
    // further down.
    const QString status = fields.value(QStringLiteral("status")).toString();
    if (!title.isString() || title.toString().trimmed().isEmpty())
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("title is required."));
    if (!description.isUndefined() && !description.isNull() && !description.isString())
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("description must be a text."));
    // isDouble() holds for whole JSON numbers too, but not for a number sent as text such as "12".
    if (!price.isDouble() || !std::isfinite(price.toDouble()))
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("price must be a number."));
    if (status != QLatin1String("published") && status != QLatin1String("draft"))
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("status is published or draft."));

    // Drafts count as well as published rows. With 2 held the third is accepted; with 3 held the
    // next gets 429 unless isAdmin() says otherwise, and the profiles are searched only in that
    // case.
    int held = 0;
    for (const QJsonValue &v : std::as_const(m_flea))
        held += v.toObject().value(QStringLiteral("user_id")).toString() == userId ? 1 : 0;
    if (held >= 3 && !isAdmin(userId))
        return errorAnswer(429, QStringLiteral("limit_reached"), QStringLiteral("At most 3 listings per member."));

    // The owner comes from the token, not from the body. The id number is taken after all checks
    // have passed, so refused requests use none up. A photo_urls value that is no array is stored
    // as an empty one.
    const QJsonObject row{{QStringLiteral("id"), QStringLiteral("flea-%1").arg(m_nextId++)},
                          {QStringLiteral("user_id"), userId},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("description"), description.isString() ? description : QJsonValue(QString())},
                          {QStringLiteral("price"), price},
                          {QStringLiteral("photo_urls"), fields.value(QStringLiteral("photo_urls")).toArray()},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("created_at"), request.receivedAt.toString(Qt::ISODateWithMs)}};
    m_flea.append(row);
    return Answer::json(QJsonObject{{QStringLiteral("data"), row}}, 201);
}

Answer ShopModule::image(const QString &name) const
{
    QString key = name;
    // The ending is optional: "tent.png" and "tent" both look up "tent".
    if (key.endsWith(QLatin1String(".png")))
        key.chop(4);
    const auto it = m_images.constFind(key);
    if (it == m_images.constEnd())
        return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("No such picture."));
    Answer a;
    // value() with a default covers names listed with fewer than two colours. The hash is taken
    // from the shortened key, so both spellings of a name pass the same number.
    a.body = makeDemoPicture(640, 420, it->value(0, QStringLiteral("#55606e")), it->value(1, QStringLiteral("#c9b48a")),
                             qHash(key));
    a.contentType = "image/png";
    a.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("public, max-age=3600")});
    return a;
}

} // namespace standin
