/*
 * Converts users and sessions between JSON and the structs, and judges how near a session is to
 * its end. One reader serves both a token answer and a stored session, and toJson() writes the
 * keys that fromJson() reads.
 */
#include "platform/supabase/supabase_session.h"

namespace verta::supabase {

User User::fromJson(const QJsonObject &json)
{
    User u;
    u.id = json.value(QStringLiteral("id")).toString();
    u.email = json.value(QStringLiteral("email")).toString();
    u.userMetadata = json.value(QStringLiteral("user_metadata")).toObject();
    // Kept whole because toJson() returns it, so fields not read here survive storing.
    u.raw = json;
    return u;
}

std::optional<Session> Session::fromJson(const QJsonObject &json)
{
    Session s;
    s.accessToken = json.value(QStringLiteral("access_token")).toString();
    s.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    const QString type = json.value(QStringLiteral("token_type")).toString();
    if (!type.isEmpty())
        s.tokenType = type;
    const QJsonValue expiresAt = json.value(QStringLiteral("expires_at"));
    if (expiresAt.isDouble()) {
        s.expiresAt = qint64(expiresAt.toDouble());
    } else {
        // Used only without a numeric expires_at: 3600 received at second 1000 gives 4600.
        // toJson() stores that absolute time, so a later restore does not start the span afresh.
        const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
        if (expiresIn.isDouble())
            s.expiresAt = QDateTime::currentSecsSinceEpoch() + qint64(expiresIn.toDouble());
    }
    s.user = User::fromJson(json.value(QStringLiteral("user")).toObject());
    if (s.accessToken.isEmpty() || s.user.id.isEmpty())
        return std::nullopt;
    return s;
}

QJsonObject Session::toJson() const
{
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken}, {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},     {QStringLiteral("expires_at"), double(expiresAt)},
        {QStringLiteral("user"), user.toJson()},
    };
}

bool Session::expiresWithin(qint64 marginSeconds, const QDateTime &now) const
{
    if (expiresAt <= 0)
        return false;
    // Exactly `marginSeconds` left already counts as expiring.
    return expiresAt - now.toSecsSinceEpoch() <= marginSeconds;
}

} // namespace verta::supabase
