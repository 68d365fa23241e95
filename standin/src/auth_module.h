#pragma once

#include "standin_module.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

namespace standin {

// The hosted back end's sign-in service (the GoTrue REST protocol), mounted at
// "/supabase/auth/v1":
//   GET  health | settings
//   POST signup                           {email, password, data, code_challenge?}; ?redirect_to=
//   POST token?grant_type=password        {email, password}
//   POST token?grant_type=refresh_token   {refresh_token}; refresh tokens rotate
//   POST token?grant_type=pkce            {auth_code, code_verifier}
//   POST otp                              {email, create_user, data, code_challenge?}; ?redirect_to=
//   POST verify                           {email, token, type: "email"}
//   GET  verify?token=&type=&redirect_to= the e-mail link: 303 to redirect_to with ?code= (proof-key
//                                         flow) or #access_token=... (implicit), or #error=...
//   GET  user                             the bearer's user
//   POST logout?scope=global|local|others revokes sessions; 204
// Every request but the e-mail link and health needs an `apikey` header (any non-empty key unless
// setExpectedApiKey() names one). Errors come as {"code": <status>, "error_code": "...", "msg": "..."}.
//
// E-mail confirmation is off, as in the demo set-up: a sign-up answers with a session at once.
// Nothing is mailed: the one-time code and the link are written on stderr (not logged) as
// "[standin] one-time code for <email>: <code>" and "[standin] sign-in link for <email>: <url>",
// so a person can sign in to the demo. A code is six digits, valid for five minutes
// (setOtpTtl) and once; a new request replaces the previous code.
//
// Access tokens are stand_in_tokens.h's JWTs (an hour unless setAccessTokenTtl); refresh tokens
// never expire unless setRefreshTokenTtl. A reused refresh token is refused and revokes its session.
// Users are seeded from the demo file users.json ({"users": [{"id", "email", "password",
// "user_metadata"}]}); passwords are kept only as salted PBKDF2 hashes.
class AuthModule : public Module {
public:
    explicit AuthModule(QString usersFile);

    QString mountPath() const override { return QStringLiteral("/supabase/auth/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // The auth module of a server; none when it has none.
    static AuthModule *of(const StandinServer &server);

    // Test hooks.
    // A confirmed user with a password; `id` empty: a new UUID. Returns the id (empty when the
    // e-mail is taken).
    QString createUser(const QString &email, const QString &password, const QJsonObject &userMetadata = {},
                       const QString &id = {});
    std::optional<QJsonObject> user(const QString &email) const;    // the user as GET /user shows it
    std::optional<QString> lastCodeFor(const QString &email) const; // the last one-time code sent
    std::optional<QString> lastLinkFor(const QString &email) const; // the last e-mail link sent
    // Opens the last e-mail link as a browser would and gives the proof-key code it redirects with
    // (none when the link is invalid or its request carried no code challenge).
    std::optional<QString> authCodeFromLastLink(const QString &email);
    int liveSessionCount(const QString &userId) const;
    void setAccessTokenTtl(std::chrono::seconds ttl) { m_accessTtl = ttl; }
    void setRefreshTokenTtl(std::chrono::seconds ttl) { m_refreshTtl = ttl; } // 0: no expiry
    void setOtpTtl(std::chrono::seconds ttl) { m_otpTtl = ttl; }
    // Moves the stand-in's clock forward: codes, proof-key flows, refresh-token expiry and the
    // access tokens' expiry as every module checks it (stand_in_tokens.h's token clock).
    void advanceClock(std::chrono::seconds by);
    void setExpectedApiKey(const QString &key) { m_expectedApiKey = key; }
    void setSiteUrl(const QString &url) { m_siteUrl = url; }

private:
    struct UserRecord {
        QString id;
        QString email; // lower case
        QByteArray salt;
        QByteArray passwordHash; // empty: no password (created by a one-time sign-in)
        QJsonObject userMetadata;
        QDateTime createdAt;
        QDateTime updatedAt;
        QDateTime confirmedAt;
        QDateTime lastSignInAt;
    };
    struct OtpRecord {
        QString userId;
        QString code;
        QString tokenHash; // the link's token
        QString type;      // "magiclink" or "signup"
        QString redirectTo;
        QString flowId; // the proof-key flow started with it, if any
        QDateTime expiresAt;
        bool used = false;
    };
    struct FlowState {
        QString userId;
        QString challenge;
        QString method; // "s256" or "plain"
        QString authCode;
        QDateTime createdAt;
    };
    struct RefreshRecord {
        QString sessionId;
        QDateTime issuedAt;
        bool used = false;
    };
    struct SessionRecord {
        QString userId;
        QString refreshToken; // the current one
        QDateTime createdAt;
    };

    QDateTime now() const;
    std::optional<Answer> checkApiKey(const IncomingRequest &request) const;
    Answer signUp(const IncomingRequest &request, const QJsonObject &body);
    Answer token(const IncomingRequest &request, const QJsonObject &body);
    Answer passwordGrant(const QJsonObject &body);
    Answer refreshGrant(const QJsonObject &body);
    Answer pkceGrant(const QJsonObject &body);
    Answer otp(const IncomingRequest &request, const QJsonObject &body);
    Answer verifyPost(const QJsonObject &body);
    Answer verifyLink(const IncomingRequest &request);
    Answer userOf(const IncomingRequest &request);
    Answer logout(const IncomingRequest &request);
    // The bearer's claims and live session, or the error answer.
    std::optional<Answer> authenticate(const IncomingRequest &request, QString *userId, QString *sessionId) const;

    void loadDemoUsers();
    UserRecord *findByEmail(const QString &email);
    const UserRecord *findByEmail(const QString &email) const;
    UserRecord &addUser(const QString &email, const QString &password, const QJsonObject &metadata, const QString &id);
    static QByteArray hashPassword(const QString &password, const QByteArray &salt);
    bool passwordMatches(const UserRecord &user, const QString &password) const;
    QJsonObject userJson(const UserRecord &user) const;
    // A new session for the user, as the token answer.
    QJsonObject newSession(UserRecord &user);
    QJsonObject sessionAnswer(const UserRecord &user, const QString &sessionId, const QString &refreshToken);
    QString issueRefreshToken(const QString &sessionId);
    void revokeSession(const QString &sessionId);
    QString linkFor(const OtpRecord &otp) const;
    QString baseUrl() const;

    QString m_usersFile;
    QHash<QString, UserRecord> m_users; // by id
    QHash<QString, OtpRecord> m_otps;   // by user id: the pending code
    QHash<QString, FlowState> m_flows;  // by flow id
    QHash<QString, RefreshRecord> m_refreshTokens;
    QHash<QString, SessionRecord> m_sessions; // by session id
    std::chrono::seconds m_accessTtl{3600};
    std::chrono::seconds m_refreshTtl{0};
    std::chrono::seconds m_otpTtl{300};
    std::chrono::seconds m_flowTtl{300};
    QString m_expectedApiKey;
    QString m_siteUrl;
};

} // namespace standin
