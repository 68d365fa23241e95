#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace verta::news {

// The fixed, ordered table of news categories. The news composer offers the labels and stores
// the chosen slugs in the item's `category` field, as a comma list or a JSON list.
struct NewsCategoryTags {
    struct Tag {
        QString labelRu;
        QString slug;
    };

    static const QList<Tag> &all();
    static const QSet<QString> &allSlugs();

    // The known slugs of a stored value, in order, repeats kept: a JSON list when the text begins
    // with "[" and decodes to a list, else the comma form. Absent or blank gives none.
    static QStringList parseSlugs(const std::optional<QString> &raw);
    // The known slugs, trimmed, without repeats, sorted by character codes, joined with ",".
    static QString serialize(const QSet<QString> &slugs);
};

} // namespace verta::news
