#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace standin {

// What an access token of the stand-in's sign-in service says about its bearer.
struct AccessTokenClaims {
    QString sub; // the user id (UUID)
    QString email;
    QString role;      // "authenticated"
    QString sessionId; // the sign-in session the token belongs to ("" when issued outside one)
    qint64 iat = 0;    // seconds since the epoch
    qint64 exp = 0;    // seconds since the epoch
};

// Access tokens are JWTs signed with HMAC-SHA256 (HS256) over the stand-in's secret, with the
// claims above (plus "aud": "authenticated" and "session_id"). The sign-in module issues them; the
// table, storage and realtime modules check the bearer of a request with verifyAccessToken().
QString issueAccessToken(const QString &userId, const QString &email, std::chrono::seconds ttl,
                         const QString &sessionId = {});

// Why a bearer token is refused.
enum class TokenRefusal { None, Malformed, BadSignature, Expired };

// The claims of a token whose header names HS256, whose signature matches the stand-in's secret
// and which has not expired at `now` (none given: the token clock); none otherwise (malformed,
// tampered, expired, other role missing), with the reason in `refusal` when given. The role is
// not checked here: callers that need "authenticated" compare it.
std::optional<AccessTokenClaims> verifyAccessToken(const QString &token, const QDateTime &now = {},
                                                   TokenRefusal *refusal = nullptr);

// The clock tokens are issued and checked by: the system's, moved forward by advanceTokenClock
// (a test's machine that slept past an expiry). reset by resetTokenClock.
QDateTime tokenClockNow();
void advanceTokenClock(std::chrono::seconds by);
void resetTokenClock();

// The signing secret: random per process unless set (a test that issues tokens of its own, or a
// stand-in run that must accept tokens across restarts). An empty value goes back to random.
void setTokenSecret(const QByteArray &secret);
QByteArray tokenSecret();

} // namespace standin
