#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::supabase {

// The signed-in user as the hosted back end's sign-in service describes it.
struct User {
    QString id;
    QString email;
    QJsonObject userMetadata;
    QJsonObject raw; // the whole user object as received

    static User fromJson(const QJsonObject &json);
    QJsonObject toJson() const { return raw; }
};

// A sign-in session: the access token (a short-lived JWT), the refresh token and the user.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresAt = 0; // seconds since the epoch; 0 when unknown
    User user;

    // Reads a token answer or a stored session; none when the access token or user id is missing.
    static std::optional<Session> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // True when the access token expires within `marginSeconds` of `now`.
    bool expiresWithin(qint64 marginSeconds, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
};

} // namespace verta::supabase
