/*
 * Composes the author, date and revision texts shown with a news item. An author value is either a
 * plain name, shown as it is, or a member id, which is looked up in a label table passed in by the
 * caller. The publication line joins that result with the formatted date, while
 * profileDisplayLabel turns a profile row into a label fit for such a table.
 */
#include "features/news/data/news_author_labels.h"

#include "core/utils/event_date_texts.h"
#include "features/news/data/directus_news_item.h"
#include "platform/json/json_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace verta::news {

bool isLikelyAuthorUuid(const QString &text)
{
    // Compiled once, on the first call. The third group must start with 1 to 5 and the fourth with
    // 8, 9, a or b; other ids of the same length and dashes count as plain names.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(text.trimmed()).hasMatch();
}

QString profileDisplayLabel(const QJsonObject &row)
{
    QStringList parts;
    for (const char *key : {"first_name", "last_name"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        // Names must be real texts; a number is skipped here, whereas the nickname below accepts
        // one. " Anna " with no last name gives "Anna", without a stray space.
        if (!v.isString())
            continue;
        const QString part = v.toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    const QString nickname = utils::jsonValueText(row.value(QStringLiteral("nickname"))).trimmed();
    if (!nickname.isEmpty())
        return nickname;
    return utils::jsonValueText(row.value(QStringLiteral("id")));
}

QString resolveNewsAuthorLine(const QString &author, const NewsAuthorLabels &labels)
{
    const QString trimmed = author.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!isLikelyAuthorUuid(trimmed))
        return trimmed;
    // The lookup is exact although the UUID test ignores letter case, so the table must be keyed
    // by the id as the author field spells it.
    const QString label = labels.value(trimmed).trimmed();
    return label.isEmpty() ? QStringLiteral("Автор") : label;
}

std::optional<QString> newsPublicationMetaLine(const DirectusNewsItem &item, const NewsAuthorLabels &labels)
{
    const QString authorLine = resolveNewsAuthorLine(item.author(), labels);
    const QString raw = item.chronologyRaw().trimmed();
    const QString date = raw.isEmpty() ? QString() : utils::formatDirectusEventDateUserRu(raw);
    if (authorLine.isEmpty() && date.isEmpty())
        return std::nullopt;
    if (authorLine.isEmpty())
        return date;
    if (date.isEmpty())
        return authorLine;
    return authorLine + QStringLiteral(" · ") + date;
}

std::optional<QString> newsRevisionMetaLine(const DirectusNewsItem &item)
{
    const QString updated = item.dateUpdated().trimmed();
    if (updated.isEmpty())
        return std::nullopt;
    return QStringLiteral("ред.: ") + utils::formatDirectusEventDateUserRu(updated);
}

} // namespace verta::news
