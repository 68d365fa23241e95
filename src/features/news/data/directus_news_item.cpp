/*
 * Decodes loosely typed rows into comparable values, then filters and orders lists of the
 * resulting items. The helpers at the top settle the different shapes a relation or a flag may
 * arrive in, and the accessors run them again on every call, so their results are not cached. The
 * id and the chronology time are the exceptions: fromJson computes both once, and the sort
 * compares that stored time. The draft and archive check works on the raw row, because an item
 * exposes no status.
 */
#include "features/news/data/directus_news_item.h"

#include "features/news/domain/news_chronology.h"
#include "platform/json/json_text.h"

#include <algorithm>

namespace verta::news {

namespace {

QString textOf(const QJsonObject &row, const char *key)
{
    return utils::jsonValueText(row.value(QLatin1String(key)));
}

std::optional<QString> nonBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> imageIdOf(const QJsonValue &image)
{
    // {"id": " ab "} and the plain text " ab " both end as "ab". An object without an id gives
    // none, like a missing image.
    const QJsonValue id = image.isObject() ? image.toObject().value(QLatin1String("id")) : image;
    return nonBlank(utils::jsonValueText(id));
}

std::optional<QString> eventIdOf(const QJsonObject &row)
{
    QJsonValue value = row.value(QLatin1String("events"));
    // The fallback depends on presence, not on usability: an empty list in `events` still wins
    // over `event`, and the result is none.
    if (!utils::jsonValuePresent(value))
        value = row.value(QLatin1String("event"));
    switch (value.type()) {
    // A number needs no blank check. 7 becomes "7", which lets it match an event filter held as
    // text.
    case QJsonValue::Double: return utils::jsonValueText(value);
    case QJsonValue::String: return nonBlank(value.toString());
    case QJsonValue::Object: return nonBlank(utils::jsonValueText(value.toObject().value(QLatin1String("id"))));
    default: return std::nullopt; // lists, booleans, null
    }
}

bool featuredOf(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Exact comparison, so 2 and 0.5 are not featured, and neither is the text "true".
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return value.isString() && value.toString() == QLatin1String("1");
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

DirectusNewsItem DirectusNewsItem::fromJson(const QJsonObject &row)
{
    DirectusNewsItem item;
    item.m_row = row;
    item.m_id = textOf(row, "id");
    item.m_chronologyMs = newsChronologyMsFromRawDateString(newsChronologyRawFromJson(row));
    return item;
}

QString DirectusNewsItem::title() const
{
    return textOf(m_row, "title");
}
QString DirectusNewsItem::excerpt() const
{
    return textOf(m_row, "excerpt");
}
QString DirectusNewsItem::content() const
{
    return textOf(m_row, "content");
}
QString DirectusNewsItem::author() const
{
    return textOf(m_row, "author");
}
QString DirectusNewsItem::chronologyRaw() const
{
    return newsChronologyRawFromJson(m_row);
}
QString DirectusNewsItem::dateUpdated() const
{
    return textOf(m_row, "date_updated");
}
std::optional<QString> DirectusNewsItem::eventId() const
{
    return eventIdOf(m_row);
}
bool DirectusNewsItem::isFeatured() const
{
    return featuredOf(m_row.value(QLatin1String("is_featured")));
}
std::optional<QString> DirectusNewsItem::imageFileId() const
{
    return imageIdOf(m_row.value(QLatin1String("image")));
}

bool DirectusNewsItem::operator==(const DirectusNewsItem &other) const
{
    // The rows themselves are not compared, so two items that differ only in an unread key such as
    // status are equal. The chronology time is left out because it derives from chronologyRaw. The
    // id comes first, so different items are told apart before any row is decoded.
    return m_id == other.m_id && eventId() == other.eventId() && isFeatured() == other.isFeatured()
           && title() == other.title() && excerpt() == other.excerpt() && content() == other.content()
           && author() == other.author() && chronologyRaw() == other.chronologyRaw()
           && dateUpdated() == other.dateUpdated() && imageFileId() == other.imageFileId();
}

std::optional<QString> DirectusNewsItem::imageUrl(const QString &baseUrl) const
{
    const std::optional<QString> file = imageFileId();
    if (!file)
        return std::nullopt;
    QString base = baseUrl.trimmed();
    // Only one trailing slash is removed, enough to keep a base ending in "/" from giving
    // "//assets/".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/assets/") + *file;
}

bool NewsListFilter::isDefault() const
{
    return !featuredOnly && blank(eventId) && blank(author);
}

QList<DirectusNewsItem> NewsOfflineFilter::apply(const QList<DirectusNewsItem> &items, const NewsListFilter &filter)
{
    // Absent and blank texts both become empty, which means "no filter" below, in agreement with
    // isDefault().
    const QString event = filter.eventId.value_or(QString()).trimmed();
    const QString author = filter.author.value_or(QString()).trimmed();
    QList<DirectusNewsItem> kept;
    for (const DirectusNewsItem &item : items) {
        if (item.id().isEmpty())
            continue;
        if (filter.featuredOnly && !item.isFeatured())
            continue;
        // An item without an event never equals a set filter, so it is dropped here. Both sides
        // are trimmed, and letter case counts.
        if (!event.isEmpty() && item.eventId() != event)
            continue;
        if (!author.isEmpty() && item.author().trimmed() != author)
            continue;
        kept.append(item);
    }
    return kept;
}

bool newsRowVisibleToReader(const QJsonObject &row)
{
    const QString status = utils::jsonValueText(row.value(QLatin1String("status"))).trimmed().toLower();
    return status != QLatin1String("draft") && status != QLatin1String("archived");
}

QList<DirectusNewsItem> sortNewsNewestFirst(QList<DirectusNewsItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const DirectusNewsItem &a, const DirectusNewsItem &b) {
        // The strict ">" is required: with ">=" equal items would each come before the other,
        // which breaks the ordering rule of the sort. Items with equal times keep their incoming
        // order, and those at 0 follow every later time.
        return a.chronologyMs() > b.chronologyMs();
    });
    return items;
}

} // namespace verta::news
