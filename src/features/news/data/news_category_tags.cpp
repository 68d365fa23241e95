/*
 * Holds the category table and converts between a stored text and the slugs it names. Reading and
 * writing both check against the slug set derived from that table, so a new table entry is
 * accepted by both and an unknown slug is dropped by both. Reading takes two stored forms, but
 * writing produces only the comma form.
 */
#include "features/news/data/news_category_tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

#include "platform/json/json_text.h"

namespace verta::news {

const QList<NewsCategoryTags::Tag> &NewsCategoryTags::all()
{
    static const QList<Tag> tags{
        {QStringLiteral("Мотоциклы"), QStringLiteral("motorcycles")},
        {QStringLiteral("Квадроциклы"), QStringLiteral("quads")},
        {QStringLiteral("Багги"), QStringLiteral("buggy")},
        {QStringLiteral("Автомобили"), QStringLiteral("cars")},
        {QStringLiteral("Грузовики"), QStringLiteral("trucks")},
        {QStringLiteral("Серийный спорт"), QStringLiteral("serial")},
        {QStringLiteral("Спорт"), QStringLiteral("sport")},
    };
    return tags;
}

const QSet<QString> &NewsCategoryTags::allSlugs()
{
    // Built from the table once, on first use. A set has no dependable order, so anything that
    // shows categories in order must use all().
    static const QSet<QString> slugs = [] {
        QSet<QString> s;
        for (const Tag &t : all())
            s.insert(t.slug);
        return s;
    }();
    return slugs;
}

QStringList NewsCategoryTags::parseSlugs(const std::optional<QString> &raw)
{
    const QString text = raw.value_or(QString()).trimmed();
    QStringList out;
    if (text.isEmpty())
        return out;
    if (text.startsWith(QLatin1Char('['))) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // A text that only looks like a list falls through to the comma form: "[cars,sport" is not
        // valid JSON, so it is split into "[cars", which is unknown, and "sport", which is kept.
        if (error.error == QJsonParseError::NoError && doc.isArray()) {
            for (const QJsonValue &v : doc.array()) {
                const QString slug = utils::jsonValueText(v).trimmed();
                if (allSlugs().contains(slug))
                    out.append(slug);
            }
            return out;
        }
    }
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    for (const QString &part : text.split(comma)) {
        const QString slug = part.trimmed();
        // "cars, ,sport" yields an empty middle part, which is skipped. Letter case counts, so
        // "Cars" is dropped.
        if (!slug.isEmpty() && allSlugs().contains(slug))
            out.append(slug);
    }
    return out;
}

QString NewsCategoryTags::serialize(const QSet<QString> &slugs)
{
    QSet<QString> known;
    for (const QString &s : slugs) {
        const QString slug = s.trimmed();
        if (allSlugs().contains(slug))
            known.insert(slug);
    }
    // Iteration order of a set may vary, so sorting is what gives the same choice the same stored
    // text: sport and cars become "cars,sport".
    QStringList sorted(known.begin(), known.end());
    std::sort(sorted.begin(), sorted.end()); // QString's operator< compares UTF-16 code units
    return sorted.join(QLatin1Char(','));
}

} // namespace verta::news
