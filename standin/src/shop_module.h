#pragma once

#include "standin_module.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace standin {

class StandinServer;

// The portal's shop API, mounted at "/api/shop/v1". Every call needs a member's bearer token
// (401 otherwise):
//   GET  /rental, /special-offers   200 {"data": [row...]}: id, title, description, price,
//                                   image_urls; the offers also offer_starts_at, offer_ends_at
//   GET  /flea                      200 {"data": [...]}: every published listing and the
//                                   member's own drafts, newest first
//   POST /flea                      {"title", "description", "price": number, "photo_urls": [],
//                                   "status": "published" | "draft"} -> 201 {"data": row}; 400 for
//                                   a blank title, a price that is no number or another status;
//                                   429 when the member holds 3 listings (drafts and published),
//                                   administrators without limit
//   GET  /images/<name>.png         a generated picture for the demo rows (no token needed)
// Image addresses of the demo data that begin with "/" are answered as absolute addresses on the
// host the request was sent to. Seeded from <dir>/shop.json: {"rental", "special_offers",
// "flea": [row...], "images": {name: [colour, colour]}}.
class ShopModule : public Module {
public:
    explicit ShopModule(QString dataDir);

    static ShopModule *of(const StandinServer &server);

    QString mountPath() const override { return QStringLiteral("/api/shop/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // The rows as they are held (tests may replace them).
    QJsonArray rental() const { return m_rental; }
    void setRental(const QJsonArray &rows) { m_rental = rows; }
    QJsonArray specialOffers() const { return m_offers; }
    void setSpecialOffers(const QJsonArray &rows) { m_offers = rows; }
    QJsonArray flea() const { return m_flea; }
    void setFlea(const QJsonArray &rows) { m_flea = rows; }

private:
    Answer createListing(const IncomingRequest &request, const QString &userId);
    Answer image(const QString &name) const;
    bool isAdmin(const QString &userId) const;

    QString m_dir;
    QJsonArray m_rental;
    QJsonArray m_offers;
    QJsonArray m_flea;
    QMap<QString, QStringList> m_images;
    int m_nextId = 1;
};

} // namespace standin
