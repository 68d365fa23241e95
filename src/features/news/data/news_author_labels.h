#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::news {

class DirectusNewsItem;

// The label shown for each member id that appears as a news author.
using NewsAuthorLabels = QHash<QString, QString>;

// Whether the trimmed text is a UUID (versions 1 to 5, any letter case), i.e. a member id.
bool isLikelyAuthorUuid(const QString &text);

// The label of a `profiles` row: first and last name (the non-empty trimmed texts, joined by a
// space), else the trimmed nickname, else the id's text.
QString profileDisplayLabel(const QJsonObject &row);

// The author as shown: empty for no author, a plain name trimmed, a member id by its label
// (trimmed), or "Автор" when the member has no label.
QString resolveNewsAuthorLine(const QString &author, const NewsAuthorLabels &labels);

// "author · date", or the one that is there; none when neither is.
std::optional<QString> newsPublicationMetaLine(const DirectusNewsItem &item, const NewsAuthorLabels &labels);
// "ред.: " and the date of the last revision; none without one.
std::optional<QString> newsRevisionMetaLine(const DirectusNewsItem &item);

} // namespace verta::news
