#include "features/news/data/directus_news_item.h"

#include "core/utils/json_text.h"
#include "features/news/domain/news_chronology.h"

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
    const QJsonValue id = image.isObject() ? image.toObject().value(QStringLiteral("id")) : image;
    return nonBlank(utils::jsonValueText(id));
}

std::optional<QString> eventIdOf(const QJsonObject &row)
{
    QJsonValue value = row.value(QStringLiteral("events"));
    if (!utils::jsonValuePresent(value))
        value = row.value(QStringLiteral("event"));
    switch (value.type()) {
    case QJsonValue::Double:
        return utils::jsonValueText(value);
    case QJsonValue::String:
        return nonBlank(value.toString());
    case QJsonValue::Object:
        return nonBlank(utils::jsonValueText(value.toObject().value(QStringLiteral("id"))));
    default:
        return std::nullopt; // lists, booleans, null
    }
}

bool featuredOf(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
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
    item.m_id = textOf(row, "id");
    item.m_title = textOf(row, "title");
    item.m_excerpt = textOf(row, "excerpt");
    item.m_content = textOf(row, "content");
    item.m_author = textOf(row, "author");
    item.m_chronologyRaw = newsChronologyRawFromJson(row);
    item.m_dateUpdated = textOf(row, "date_updated");
    item.m_imageFileId = imageIdOf(row.value(QStringLiteral("image")));
    item.m_eventId = eventIdOf(row);
    item.m_isFeatured = featuredOf(row.value(QStringLiteral("is_featured")));
    return item;
}

std::optional<QString> DirectusNewsItem::imageUrl(const QString &baseUrl) const
{
    if (!m_imageFileId)
        return std::nullopt;
    QString base = baseUrl.trimmed();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/assets/") + *m_imageFileId;
}

bool NewsListFilter::isDefault() const
{
    return !featuredOnly && blank(eventId) && blank(author);
}

QList<DirectusNewsItem> NewsOfflineFilter::apply(const QList<DirectusNewsItem> &items, const NewsListFilter &filter)
{
    const QString event = filter.eventId.value_or(QString()).trimmed();
    const QString author = filter.author.value_or(QString()).trimmed();
    QList<DirectusNewsItem> kept;
    for (const DirectusNewsItem &item : items) {
        if (item.id().isEmpty())
            continue;
        if (filter.featuredOnly && !item.isFeatured())
            continue;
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
    const QString status = utils::jsonValueText(row.value(QStringLiteral("status"))).trimmed().toLower();
    return status != QLatin1String("draft") && status != QLatin1String("archived");
}

QList<DirectusNewsItem> sortNewsNewestFirst(const QList<DirectusNewsItem> &items)
{
    QList<std::pair<qint64, DirectusNewsItem>> keyed;
    keyed.reserve(items.size());
    for (const DirectusNewsItem &item : items)
        keyed.append({newsChronologyMsFromRawDateString(item.chronologyRaw()), item});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<DirectusNewsItem> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

} // namespace verta::news
