#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace verta::news {

// One news item as the screens show it, read from a raw row of the content server's `news`
// collection. Only fromJson makes one. The item keeps the row (shared, not copied) and reads its
// texts from it when asked, so that mapping a long list costs no more than its ids, dates and
// filter fields; the row's other keys (status, category, ...) are never read.
class DirectusNewsItem {
public:
    DirectusNewsItem() = default;

    // Every text is the value's own text form (a number as its decimal digits), untrimmed, and
    // empty when the key is absent or null; see the accessors for the keys read differently.
    static DirectusNewsItem fromJson(const QJsonObject &row);

    const QString &id() const { return m_id; }
    QString title() const;
    QString excerpt() const;
    QString content() const; // Markdown
    // A member's user id (the key of `profiles`) or a plain name.
    QString author() const;
    // The first non-blank date text of the row (published_at, date_created, ...); empty without one.
    QString chronologyRaw() const;
    // The time of chronologyRaw in milliseconds since the epoch; 0 for a text that is neither a
    // date nor an integer.
    qint64 chronologyMs() const { return m_chronologyMs; }
    QString dateUpdated() const;
    // `image`, or its `id` when it is an expanded file; trimmed, none when blank.
    std::optional<QString> imageFileId() const;
    // `events` (or `event` when `events` is absent or null): a number, a non-blank text or an
    // expanded row's `id`, trimmed; none for anything else.
    std::optional<QString> eventId() const;
    // true, 1 or "1".
    bool isFeatured() const;
    // The picture's address under the content server's "/assets/"; none without a picture.
    std::optional<QString> imageUrl(const QString &baseUrl) const;

    // Equal when every field above is equal.
    bool operator==(const DirectusNewsItem &other) const;

private:
    QJsonObject m_row;
    QString m_id;
    qint64 m_chronologyMs = 0;
};

// The three filters of the news list. The default filter has none of them. A QML value reads
// each one (eventId and author "" when absent).
struct NewsListFilter {
    Q_GADGET
    Q_PROPERTY(bool featuredOnly MEMBER featuredOnly)
    Q_PROPERTY(QString eventId READ eventIdText)
    Q_PROPERTY(QString author READ authorText)

public:
    bool featuredOnly = false;
    std::optional<QString> eventId; // an event id of the content server
    std::optional<QString> author;  // an author value as DirectusNewsItem::author holds it

    // True when featuredOnly is off and both texts are absent or blank.
    bool isDefault() const;
    QString eventIdText() const { return eventId.value_or(QString()); }
    QString authorText() const { return author.value_or(QString()); }

    bool operator==(const NewsListFilter &) const = default;
};

// The filters applied to items already read (from the cache or from the server).
struct NewsOfflineFilter {
    // Items with an empty id are dropped; then featured only, the exact event id and the exact
    // trimmed author, each when set. The order is kept.
    static QList<DirectusNewsItem> apply(const QList<DirectusNewsItem> &items, const NewsListFilter &filter);
};

// Whether a row may be shown: its trimmed, lower-cased status is neither "draft" nor "archived"
// (a missing or blank status is visible).
bool newsRowVisibleToReader(const QJsonObject &row);

// A copy of the items, newest first by the time of their first date text (0 for a text that is
// neither a date nor an integer).
QList<DirectusNewsItem> sortNewsNewestFirst(QList<DirectusNewsItem> items);

} // namespace verta::news
