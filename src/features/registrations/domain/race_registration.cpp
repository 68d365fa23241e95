/*
 * Converts registrations between table rows and values. Reading goes through optionalText, which
 * gives nullopt for an absent column and leaves the default to the caller; writing goes through
 * putIfPresent, which omits an absent column instead of sending null. A round trip is not exact:
 * created_at is read but not written, and an unrecognised race type or status is written back as
 * "unknown".
 */
#include "features/registrations/domain/race_registration.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

namespace verta::registrations {

using utils::jsonValuePresent;
using utils::jsonValueText;

namespace {

std::optional<QString> optionalText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return jsonValuePresent(v) ? std::optional<QString>(jsonValueText(v)) : std::nullopt;
}

// true, "true", 1 and "1" are true; everything else, absence included, is false.
bool parseFlag(const QJsonValue &v)
{
    // The texts are compared exactly, so "TRUE", "yes" and the number 2 all read as false.
    if (v.isBool())
        return v.toBool();
    if (v.isString())
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return v.isDouble() && v.toDouble() == 1.0;
}

void putIfPresent(QJsonObject &json, const char *key, const std::optional<QString> &text)
{
    if (text)
        json.insert(QLatin1String(key), *text);
}

} // namespace

RaceRegistration RaceRegistration::fromJson(const QJsonObject &row)
{
    std::optional<QString> authUserId = optionalText(row, "auth_user_id");
    // The older column is consulted only when the first gave nothing, so auth_user_id wins when a
    // row has both.
    if (!authUserId)
        authUserId = optionalText(row, "user_id");
    const QJsonValue participant = row.value(QLatin1String("participant_data"));
    return RaceRegistration{
        .id = optionalText(row, "id").value_or(QString()),
        .email = optionalText(row, "email").value_or(QString()),
        .authUserId = authUserId,
        .raceType = RaceType::fromValue(optionalText(row, "race_type")),
        .eventSlug = optionalText(row, "event_slug"),
        .eventTitle = optionalText(row, "event_title"),
        .status = RegistrationStatus::fromValue(optionalText(row, "status")),
        .emailVerified = parseFlag(row.value(QLatin1String("email_verified"))),
        .participantData = participant.isObject() ? participant.toObject() : QJsonObject(),
        .createdAt = optionalText(row, "created_at"),
    };
}

RaceRegistration RaceRegistration::fromMap(const QVariantMap &row)
{
    // Goes through JSON so that both kinds of input follow the same reading rules.
    return fromJson(QJsonObject::fromVariantMap(row));
}

QJsonObject RaceRegistration::toJson() const
{
    QJsonObject json;
    // A new registration has an empty id; writing it would send "" as the key instead of leaving
    // the column to the back end.
    if (!id.isEmpty())
        json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("email"), email);
    putIfPresent(json, "auth_user_id", authUserId);
    // Written even for Unknown, as the text "unknown"; the same holds for the status below.
    json.insert(QLatin1String("race_type"), raceType.value());
    putIfPresent(json, "event_slug", eventSlug);
    putIfPresent(json, "event_title", eventTitle);
    json.insert(QLatin1String("status"), status.value());
    json.insert(QLatin1String("email_verified"), emailVerified);
    if (!participantData.isEmpty())
        json.insert(QLatin1String("participant_data"), participantData);
    return json;
}

QString RaceRegistration::cabinetTitle() const
{
    // An empty title counts as none. The title comes from the row and can have any length, hence
    // the limit; the label is one of a few fixed texts.
    if (eventTitle && !eventTitle->isEmpty())
        return boundedText(*eventTitle, kShownTextLimit);
    return raceType.label();
}

} // namespace verta::registrations
