/*
 * Reads event rows whose columns come in several shapes (texts, numbers, arrays, expanded
 * relations) into one event type, then sorts, labels and cleans events for display.
 * mergeRuTranslations() works on the raw row, so it has to run before fromJson() for the
 * translated title and description to reach the event. Dates stay stored as text and are parsed
 * again by each rule: segments compare moments and demand unpadded text, while the status label
 * compares calendar dates and is more lenient. What cannot be read becomes an absent value or an
 * empty list, not an error.
 */
#include "features/events/data/directus_event.h"

#include "core/utils/directus_date.h"
#include "platform/json/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace verta::events {

namespace {

QString textOf(const QJsonObject &row, const char *key)
{
    return utils::jsonValueText(row.value(QLatin1String(key)));
}

// A JSON true is not a number and fails here, so callers test for booleans separately.
bool isOne(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == 1.0;
}

// Blank elements are dropped; order and duplicates are kept.
QStringList listElements(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &element : array) {
        const QString text = utils::jsonValueText(element).trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// Takes off a single slash, so a base ending in two keeps one.
QString withoutOneTrailingSlash(const QString &base)
{
    QString b = base.trimmed();
    if (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b;
}

// Anchored at both ends: needs exactly one @, no white space, and a dot with text on both sides
// after the @. It checks the shape only.
bool isEmailLike(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> firstEmail(const QStringList &list)
{
    for (const QString &entry : list) {
        const QString t = entry.trimmed();
        if (isEmailLike(t))
            return t;
    }
    return std::nullopt;
}

// A date of an event reduced to its calendar date: the value as given, else its first ten
// characters (a date followed by something the parser does not take).
std::optional<QDate> eventCalendarDate(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<QDateTime> parsed = utils::parseDirectusDateTime(text);
    // The retry lets "2024-05-01 (evening)" count as "2024-05-01". Shorter texts have no full date
    // to cut out.
    if (!parsed && text.size() >= 10)
        parsed = utils::parseDirectusDateTime(text.left(10));
    if (!parsed)
        return std::nullopt;
    return parsed->date();
}

// The segment rules read the stored value itself: surrounding blanks make it unreadable there.
std::optional<QDateTime> storedDateTime(const QString &text)
{
    if (text.isEmpty() || text != text.trimmed())
        return std::nullopt;
    return utils::parseDirectusDateTime(text);
}

// Segments are neither exhaustive nor exclusive. With today at 10 May 2025, an event of 8 to 9 May
// is past this year, while one of 8 to 12 May has started but not ended and appears only under
// all. An event without a readable start but with an end in 2024 is both upcoming and archive.
bool matchesSegment(const DirectusEvent &event, EventCatalogSegment segment, const QDateTime &today, int year)
{
    const std::optional<QDateTime> from = storedDateTime(event.dateFrom);
    const std::optional<QDateTime> to = storedDateTime(event.dateTo);
    switch (segment) {
    case EventCatalogSegment::all: return true;
    // An unreadable start counts as upcoming, so an event with no date yet stays visible. A start
    // at today's midnight counts too, as it is not before it.
    case EventCatalogSegment::upcoming: return !from || !(*from < today);
    case EventCatalogSegment::pastThisYear: return from && to && *to < today && from->date().year() == year;
    case EventCatalogSegment::archive: {
        const QDateTime yearStart(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime);
        // One condition is enough: an event from 20 December 2024 to 5 January 2025 is archive in
        // 2025 because of its start year, although its end is not before the year start.
        return (to && *to < yearStart) || (from && from->date().year() < year);
    }
    }
    return false;
}

} // namespace

// Folds missing and blank into one absent value, so a present result always holds visible text.
std::optional<QString> DirectusEvent::_stringOrNull(const QJsonValue &value)
{
    if (!utils::jsonValuePresent(value))
        return std::nullopt;
    const QString text = utils::jsonValueText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The relation may arrive expanded, as an object with its own id, or as the bare id.
std::optional<QString> DirectusEvent::_logoId(const QJsonValue &value)
{
    if (value.isObject())
        return _stringOrNull(value.toObject().value(QStringLiteral("id")));
    return _stringOrNull(value);
}

// Tries the shapes from strictest to loosest: a JSON array, a text holding one, a comma-separated
// text, a single value. The text "a, ,b" gives a and b.
QStringList DirectusEvent::_stringListField(const QJsonValue &value)
{
    if (!utils::jsonValuePresent(value))
        return {};
    if (value.isArray())
        return listElements(value.toArray());
    const QString text = utils::jsonValueText(value).trimmed();
    if (text.isEmpty())
        return {};
    // A text that starts like an array but does not parse falls through to the comma split, so
    // "[a,b" gives "[a" and "b".
    if (text.startsWith(QLatin1Char('['))) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray())
            return listElements(doc.array());
    }
    if (text.contains(QLatin1Char(','))) {
        QStringList out;
        for (const QString &piece : text.split(QLatin1Char(','))) {
            const QString t = piece.trimmed();
            if (!t.isEmpty())
                out.append(t);
        }
        return out;
    }
    return {text};
}

QStringList DirectusEvent::_galleryIds(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    QStringList out;
    for (const QJsonValue &element : value.toArray()) {
        QJsonValue id = element;
        if (element.isObject()) {
            const QJsonObject file = element.toObject();
            // An object element is first taken as a link row, whose own id is not the file's; only
            // without a file reference is its id used.
            id = file.value(QStringLiteral("directus_files_id"));
            if (!utils::jsonValuePresent(id))
                id = file.value(QStringLiteral("id"));
        }
        if (!utils::jsonValuePresent(id))
            continue;
        out.append(utils::jsonValueText(id));
    }
    return out;
}

// Plain texts are stored as they come, while the optional ones pass through _stringOrNull(), so
// blanks become absent only there.
DirectusEvent DirectusEvent::fromJson(const QJsonObject &row)
{
    DirectusEvent e;
    e.id = textOf(row, "id");
    e.status = textOf(row, "status");
    e.title = textOf(row, "title");
    e.dateFrom = textOf(row, "date_from");
    e.dateTo = textOf(row, "date_to");
    e.location = textOf(row, "location");
    e.description = textOf(row, "description");
    e.dateCreated = _stringOrNull(row.value(QStringLiteral("date_created")));
    e.logoId = _logoId(row.value(QStringLiteral("logo")));

    const QJsonValue featured = row.value(QStringLiteral("is_featured"));
    // Accepts true, the number 1 and the text "1"; other values, the text "true" among them, give
    // false.
    e.isFeatured = (featured.isBool() && featured.toBool()) || isOne(featured)
                   || (featured.isString() && featured.toString() == QLatin1String("1"));

    e.organizerKind = _stringOrNull(row.value(QStringLiteral("organizer_kind")));

    const QJsonValue open = row.value(QStringLiteral("registration_open"));
    // A missing value leaves the member as it was initialised. A present one is decided by true or
    // the number 1 alone, so the text "1" gives false, unlike for is_featured.
    if (utils::jsonValuePresent(open))
        e.registrationOpen = (open.isBool() && open.toBool()) || isOne(open);

    const QJsonValue deadline = row.value(QStringLiteral("registration_deadline"));
    if (utils::jsonValuePresent(deadline))
        e.registrationDeadline = utils::jsonValueText(deadline);

    e.notificationEmails = _stringListField(row.value(QStringLiteral("notification_emails")));
    e.adminEmails = _stringListField(row.value(QStringLiteral("admin_emails")));
    e.galleryIds = _galleryIds(row.value(QStringLiteral("gallery")));
    return e;
}

std::optional<QString> DirectusEvent::logoUrl(const QString &base) const
{
    if (!logoId)
        return std::nullopt;
    return galleryAssetUrl(base, *logoId);
}

// Dropping the base's slash first avoids a double one before "assets". A slash inside the id is
// encoded as %2F.
QString DirectusEvent::galleryAssetUrl(const QString &base, const QString &fileId)
{
    // The file id comes from the server: it stays one path segment whatever it holds.
    return withoutOneTrailingSlash(base) + QStringLiteral("/assets/")
           + QString::fromLatin1(QUrl::toPercentEncoding(fileId));
}

// The admin list is consulted only when no notification entry has the shape of an email, so one
// malformed entry does not hide a good one after it.
std::optional<QString> DirectusEvent::primaryContactEmail() const
{
    if (auto e = firstEmail(notificationEmails))
        return e;
    return firstEmail(adminEmails);
}

namespace DirectusEventI18n {

// Prefers the plain code and falls back to the expanded language object. That object may yield an
// empty text instead of no value; neither equals "ru" in the caller.
std::optional<QString> _languageCode(const QJsonObject &translation)
{
    const QString code = utils::jsonValueText(translation.value(QStringLiteral("languages_code"))).trimmed();
    if (!code.isEmpty())
        return code;
    const QJsonValue language = translation.value(QStringLiteral("languages_id"));
    if (language.isObject())
        return utils::jsonValueText(language.toObject().value(QStringLiteral("code"))).trimmed();
    return std::nullopt;
}

// Works on a copy and leaves the given row unchanged. With "en" then "ru" the Russian entry wins;
// with "en" and "de" the first is used. The code must be exactly "ru", so "ru-RU" gets no
// preference.
QJsonObject mergeRuTranslations(const QJsonObject &row)
{
    QJsonObject out = row;
    const QJsonValue translations = row.value(QStringLiteral("translations"));
    if (translations.isArray()) {
        std::optional<QJsonObject> chosen;
        for (const QJsonValue &element : translations.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject t = element.toObject();
            if (_languageCode(t) == QStringLiteral("ru")) {
                chosen = t;
                break;
            }
            if (!chosen)
                chosen = t; // the first one, unless a Russian one follows
        }
        if (chosen) {
            for (const QString &key : {QStringLiteral("title"), QStringLiteral("description")}) {
                const QString text = utils::jsonValueText(chosen->value(key)).trimmed();
                // A blank translation does not overwrite the row's own text, so title and
                // description can come from different sources.
                if (!text.isEmpty())
                    out.insert(key, text);
            }
        }
    }
    // Removed even when it was not an array or nothing was chosen, so the result has the same flat
    // form in each case.
    out.remove(QStringLiteral("translations"));
    return out;
}

} // namespace DirectusEventI18n

QString eventCatalogSegmentText(EventCatalogSegment segment)
{
    switch (segment) {
    case EventCatalogSegment::all: return QStringLiteral("EventCatalogSegment.all");
    case EventCatalogSegment::upcoming: return QStringLiteral("EventCatalogSegment.upcoming");
    case EventCatalogSegment::pastThisYear: return QStringLiteral("EventCatalogSegment.pastThisYear");
    case EventCatalogSegment::archive: return QStringLiteral("EventCatalogSegment.archive");
    }
    return {};
}

// Known statuses match in any letter case; an unknown one is shown trimmed, in its own spelling.
QString _rawStatusRu(const QString &status)
{
    const QString s = status.trimmed();
    if (s.isEmpty())
        return QStringLiteral("—");
    const QString lower = s.toLower();
    if (lower == QLatin1String("published"))
        return QStringLiteral("В каталоге");
    if (lower == QLatin1String("draft"))
        return QStringLiteral("Черновик");
    if (lower == QLatin1String("archived"))
        return QStringLiteral("Архив");
    return s;
}

// Both ends are inclusive: an event of 8 to 10 May is still running on the 10th and finished on
// the 11th. The end is tested before the start, so a passed end decides even if the start lies
// ahead. With only an end date that has not passed, neither start test applies and the stored
// status is shown.
QString catalogStatusLabelRu(const DirectusEvent &event, QDate today)
{
    const std::optional<QDate> from = eventCalendarDate(event.dateFrom);
    const std::optional<QDate> to = eventCalendarDate(event.dateTo);
    if (!from && !to)
        return QStringLiteral("Проект · даты уточняются");
    if (to && today > *to)
        return QStringLiteral("Завершено");
    if (from && today < *from)
        return QStringLiteral("Предстоит");
    if (from)
        return QStringLiteral("Проводится");
    return _rawStatusRu(event.status);
}

QString sanitizeDirectusEventDescriptionForDisplay(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString s = text;
    // The invisible characters go first because trimming does not take them for white space: one
    // in front of a "#" would hide the heading from the test below.
    s.remove(QChar(0x200B));
    s.remove(QChar(0x200C));
    s.remove(QChar(0x200D));
    s.remove(QChar(0xFEFF));
    s.remove(QStringLiteral("**"));

    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression rule(QStringLiteral("^[-*_]{3,}$"));
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"));
    static const QRegularExpression trailingSpace(QStringLiteral("\\s+$"));
    static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));

    QStringList kept;
    for (const QString &line : s.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (rule.match(trimmed).hasMatch())
            continue;
        // "## Program" becomes "Program". No space is needed after the marks, so "#5" becomes "5";
        // a lone "#" leaves an empty line.
        if (trimmed.startsWith(QLatin1Char('#'))) {
            QString heading = trimmed;
            heading.remove(headingMarks);
            kept.append(heading);
            continue;
        }
        // Only the end is stripped, so indentation inside the text survives.
        QString l = line;
        l.remove(trailingSpace);
        kept.append(l);
    }
    QString joined = kept.join(QLatin1Char('\n'));
    // Runs after the join, since dropping a rule line brings its blank neighbours together: "a",
    // blank, "---", blank, "b" joins with three line breaks and ends with two.
    joined.replace(blankRuns, QStringLiteral("\n\n"));
    return joined.trimmed();
}

// Keeps the order of the input, and for all returns it without reading a date. Otherwise local
// midnight is worked out once, so every event is measured against the same moment.
QList<DirectusEvent> filterEventsBySegment(const QList<DirectusEvent> &events, EventCatalogSegment segment, QDate today)
{
    if (segment == EventCatalogSegment::all)
        return events;
    const QDateTime midnight(today, QTime(0, 0), Qt::LocalTime);
    QList<DirectusEvent> out;
    for (const DirectusEvent &e : events)
        if (matchesSegment(e, segment, midnight, today.year()))
            out.append(e);
    return out;
}

} // namespace verta::events
