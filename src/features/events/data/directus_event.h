#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace verta::events {

// One event of the content server's `events` collection: the one event model of the
// application. Built from a row by fromJson(); holds no other key of the row. Text fields are
// taken as sent (not trimmed); the optional ones are trimmed and absent when blank.
struct DirectusEvent {
    QString id;
    QString status;
    QString title;
    QString dateFrom;
    QString dateTo;
    QString location;
    QString description;
    std::optional<QString> dateCreated;
    std::optional<QString> logoId;
    bool isFeatured = false;
    std::optional<QString> organizerKind; // "third_party": an outside organiser
    std::optional<bool> registrationOpen; // none when the row says nothing
    std::optional<QString> registrationDeadline;
    QStringList notificationEmails;
    QStringList adminEmails;
    QStringList galleryIds;

    static DirectusEvent fromJson(const QJsonObject &row);

    // `base` (trimmed, one trailing "/" removed) + "/assets/" + the logo id; none without a logo.
    std::optional<QString> logoUrl(const QString &base) const;
    // The same address form for any file of the event (its gallery pictures).
    static QString galleryAssetUrl(const QString &base, const QString &fileId);
    // The first well-formed address of notificationEmails, else of adminEmails, trimmed.
    std::optional<QString> primaryContactEmail() const;

    bool operator==(const DirectusEvent &other) const = default;

    // The field readers (exposed for their tests).
    static std::optional<QString> _stringOrNull(const QJsonValue &value);
    static std::optional<QString> _logoId(const QJsonValue &value);
    static QStringList _stringListField(const QJsonValue &value);
    static QStringList _galleryIds(const QJsonValue &value);
};

// The Russian translation of a row merged into it.
namespace DirectusEventI18n {
// A copy of the row in which the chosen translation's non-blank title and description replace
// the row's own (the "ru" one, else the first); "translations" is always removed.
QJsonObject mergeRuTranslations(const QJsonObject &row);
// "languages_code" trimmed, else "code" of a "languages_id" object; none when neither is given.
std::optional<QString> _languageCode(const QJsonObject &translation);
} // namespace DirectusEventI18n

// The catalogue's segments, in their order.
enum class EventCatalogSegment { all, upcoming, pastThisYear, archive };
// "EventCatalogSegment.all", ...
QString eventCatalogSegmentText(EventCatalogSegment segment);

// The status label the catalogue shows for an event, relative to `today` (a local date):
// "Проект · даты уточняются", "Завершено", "Предстоит", "Проводится", or the Russian name of
// the row's status.
QString catalogStatusLabelRu(const DirectusEvent &event, QDate today = QDate::currentDate());
// The Russian text of a raw status ("В каталоге", "Черновик", "Архив", "—", or the status trimmed).
QString _rawStatusRu(const QString &status);

// An event description cleaned for display: zero-width characters, bold marks and rule lines
// removed, heading marks dropped, runs of blank lines shortened, trimmed.
QString sanitizeDirectusEventDescriptionForDisplay(const QString &text);

// The events of one segment, in their order (a copy of the list for `all`). `today` is a local date.
QList<DirectusEvent> filterEventsBySegment(const QList<DirectusEvent> &events, EventCatalogSegment segment,
                                           QDate today = QDate::currentDate());

} // namespace verta::events
