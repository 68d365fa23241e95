/*
 * Imitates a sign-in service: accounts, one-time codes, sign-in links and sessions, all kept in
 * memory and timed by one clock that can be moved forward. handle() checks the API key and passes
 * each request to a handler. A password, a typed code or an opened link ends in newSession(),
 * which records the session, issues its first refresh token and an access token naming the
 * session. With a proof-key challenge the link gives out an auth code instead, and pkceGrant()
 * trades that for the session. Revoking a session removes its refresh tokens, and authenticate()
 * then refuses its access tokens too.
 */
#include "auth_module.h"

#include "demo_data.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"
#include "standin_server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <cstdio>

namespace standin {

namespace {

const QString kDefaultSiteUrl = QStringLiteral("com.example.verta://login-callback/");
// The demo file holds plain passwords that are hashed at load, and the hashes are kept in memory,
// so this number can change without stranding a stored hash.
constexpr int kPbkdf2Rounds = 4096;

Answer authError(int status, const QString &errorCode, const QString &message)
{
    return Answer::json(QJsonObject{{QStringLiteral("code"), status},
                                    {QStringLiteral("error_code"), errorCode},
                                    {QStringLiteral("msg"), message}},
                        status);
}

Answer invalidCredentials()
{
    return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
}

// One answer for an unknown address, no pending code, a wrong code, a used one and an expired one,
// so the caller cannot tell them apart.
Answer otpInvalid()
{
    return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
}

// An invalid time gives an empty string; userJson() tests the optional times itself so that they
// appear as null.
QString iso(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // bounded(256) gives 0 to 255, and the loop fills every byte that the constructor left
    // uninitialised.
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The argument counts random bytes, not characters: 18 bytes become 24 characters and 8 become 11,
// with no padding and no sign that needs escaping in a URL.
QString randomToken(int bytes)
{
    return QString::fromLatin1(
        randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool plausibleEmail(const QString &email)
{
    // Expects trimmed text. Exactly one @ with something on both sides and no space passes: "a@b"
    // does, while "@b", "a@" and "a@b@c" do not.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1
           && !email.contains(QLatin1Char(' '));
}

// What a mail would carry, written straight on stderr for the person at the terminal: not a
// diagnostic, and kept out of the logging, where the application that embeds the stand-in (a test)
// would find the code among its own lines.
void mailLine(const QString &line)
{
    const QByteArray utf8 = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

// `target` with the parameters added to its query (or to its fragment).
QString withParameters(const QString &target, const QList<QPair<QString, QString>> &params, bool inFragment)
{
    // A target ending in "?a=1" with code=x becomes "?a=1&code=x" in query mode and "?a=1#code=x"
    // in fragment mode. Query mode keeps the items already there; fragment mode replaces a
    // fragment the target already has.
    QUrl url(target);
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a character such as + as it is, and many readers
    // take a literal + for a space.
    for (const auto &[k, v] : params)
        query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    if (inFragment) {
        url.setFragment(query.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    } else {
        QUrlQuery existing(url);
        for (const auto &item : query.queryItems(QUrl::FullyEncoded))
            existing.addQueryItem(item.first, item.second);
        url.setQuery(existing.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url.toString(QUrl::FullyEncoded);
}

Answer seeOther(const QString &location)
{
    Answer a = Answer::empty(303);
    a.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return a;
}

} // namespace

AuthModule::AuthModule(QString usersFile) : m_usersFile(std::move(usersFile))
{
    loadDemoUsers();
}

AuthModule *AuthModule::of(const StandinServer &server)
{
    return dynamic_cast<AuthModule *>(server.moduleAt(QStringLiteral("/supabase/auth/v1")));
}

// The clock is put back before the demo users are loaded, because addUser() stamps them with
// now(). Emptying m_sessions also makes authenticate() refuse access tokens issued earlier, even
// unexpired ones.
void AuthModule::reset()
{
    m_users.clear();
    m_otps.clear();
    m_flows.clear();
    m_refreshTokens.clear();
    m_sessions.clear();
    m_accessTtl = std::chrono::seconds(3600);
    m_refreshTtl = std::chrono::seconds(0);
    m_otpTtl = std::chrono::seconds(300);
    resetTokenClock();
    m_expectedApiKey.clear();
    m_siteUrl.clear();
    loadDemoUsers();
}

void AuthModule::advanceClock(std::chrono::seconds by)
{
    // Moves the shared token clock, so codes, flows and refresh tokens, all compared with now(),
    // age together.
    advanceTokenClock(by);
}

QDateTime AuthModule::now() const
{
    return tokenClockNow();
}

QString AuthModule::baseUrl() const
{
    // Without a server a bare loopback address is used, which still lets linkFor() build a
    // well-formed link.
    return (server() ? server()->baseUrl() : QStringLiteral("http://127.0.0.1")) + mountPath();
}

void AuthModule::loadDemoUsers()
{
    if (m_usersFile.isEmpty())
        return;
    QString error;
    const std::optional<QJsonValue> json = readDemoJson(m_usersFile, &error);
    if (!json) {
        qCWarning(lcStandin).noquote() << QStringLiteral("demo users not loaded: ") + error;
        return;
    }
    // The file may be a bare list or an object with a "users" list.
    const QJsonArray users =
        json->isArray() ? json->toArray() : json->toObject().value(QStringLiteral("users")).toArray();
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        const QString email = u.value(QStringLiteral("email")).toString();
        // Malformed and repeated addresses are skipped, so the first entry for an address wins.
        if (!plausibleEmail(email) || findByEmail(email))
            continue;
        UserRecord &added =
            addUser(email, u.value(QStringLiteral("password")).toString(),
                    u.value(QStringLiteral("user_metadata")).toObject(), u.value(QStringLiteral("id")).toString());
        // addUser() leaves the account unconfirmed, and passwordGrant() refuses such accounts;
        // demo users have to be confirmed here to sign in at once.
        added.confirmedAt = added.createdAt;
    }
}

// Addresses are stored trimmed and in lower case, so the lookup normalises its input the same way.
// The records are keyed by id, hence the walk. The result points into m_users: changes made
// through it stick, and it must not be kept across reset().
AuthModule::UserRecord *AuthModule::findByEmail(const QString &email)
{
    const QString wanted = email.trimmed().toLower();
    for (auto it = m_users.begin(); it != m_users.end(); ++it)
        if (it->email == wanted)
            return &*it;
    return nullptr;
}

const AuthModule::UserRecord *AuthModule::findByEmail(const QString &email) const
{
    return const_cast<AuthModule *>(this)->findByEmail(email);
}

QByteArray AuthModule::hashPassword(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPbkdf2Rounds, 32);
}

bool AuthModule::passwordMatches(const UserRecord &user, const QString &password) const
{
    // Accounts made by a one-time code have no hash; they are refused here, as is an empty
    // password, before the costly derivation.
    if (user.passwordHash.isEmpty() || password.isEmpty())
        return false;
    const QByteArray candidate = hashPassword(password, user.salt);
    // Differences are collected over all bytes instead of stopping at the first, so the time taken
    // does not depend on where the hashes differ. The indexing relies on both being 32 bytes long,
    // as hashPassword() makes them.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        diff |= static_cast<unsigned char>(candidate.at(i) ^ user.passwordHash.at(i));
    return candidate.size() == user.passwordHash.size() && diff == 0;
}

// Neither looks for duplicates nor confirms the account: callers look the address up first and set
// confirmedAt when they want it.
AuthModule::UserRecord &AuthModule::addUser(const QString &email, const QString &password, const QJsonObject &metadata,
                                            const QString &id)
{
    UserRecord u;
    u.id = id.isEmpty() ? newUuid() : id.toLower();
    u.email = email.trimmed().toLower();
    // A salt per account makes equal passwords hash differently.
    u.salt = randomBytes(16);
    if (!password.isEmpty())
        u.passwordHash = hashPassword(password, u.salt);
    u.userMetadata = metadata;
    u.createdAt = u.updatedAt = now();
    auto it = m_users.insert(u.id, u);
    // Refers to the stored record, not to the local u, so callers can go on changing it.
    return *it;
}

QString AuthModule::createUser(const QString &email, const QString &password, const QJsonObject &userMetadata,
                               const QString &id)
{
    // An empty result means refused: a malformed address, one already registered, or an id in use.
    // Unlike signUp(), this sets no minimum password length.
    if (!plausibleEmail(email.trimmed()) || findByEmail(email) || (!id.isEmpty() && m_users.contains(id.toLower())))
        return QString();
    UserRecord &u = addUser(email, password, userMetadata, id);
    u.confirmedAt = now();
    return u.id;
}

std::optional<QJsonObject> AuthModule::user(const QString &email) const
{
    const UserRecord *u = findByEmail(email);
    if (!u)
        return std::nullopt;
    return userJson(*u);
}

// The record outlives its use, so a spent or expired code is still returned; it goes when a new
// request replaces it, on sign-up, or on reset().
std::optional<QString> AuthModule::lastCodeFor(const QString &email) const
{
    const UserRecord *u = findByEmail(email);
    if (!u || !m_otps.contains(u->id))
        return std::nullopt;
    return m_otps.value(u->id).code;
}

std::optional<QString> AuthModule::lastLinkFor(const QString &email) const
{
    const UserRecord *u = findByEmail(email);
    if (!u || !m_otps.contains(u->id))
        return std::nullopt;
    return linkFor(m_otps.value(u->id));
}

// Opens the last link the way a browser would, but in process, and picks the auth code out of the
// redirect. This spends the link. Nullopt also comes back for a request made without a challenge,
// since that redirect carries tokens in its fragment and no "code" in its query.
std::optional<QString> AuthModule::authCodeFromLastLink(const QString &email)
{
    const std::optional<QString> link = lastLinkFor(email);
    if (!link)
        return std::nullopt;
    const QUrl url(*link);
    IncomingRequest request;
    request.method = "GET";
    request.path = url.path(QUrl::FullyEncoded);
    request.rawQuery = url.query(QUrl::FullyEncoded);
    const Answer answer = verifyLink(request);
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("location", Qt::CaseInsensitive) != 0)
            continue;
        const QUrlQuery query{QUrl(QString::fromUtf8(value))};
        if (query.hasQueryItem(QStringLiteral("code")))
            return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    }
    return std::nullopt;
}

// Sessions count until they are revoked; an expired access token alone does not lower the number.
int AuthModule::liveSessionCount(const QString &userId) const
{
    int n = 0;
    for (const SessionRecord &s : m_sessions)
        if (s.userId == userId)
            ++n;
    return n;
}

QJsonObject AuthModule::userJson(const UserRecord &u) const
{
    return QJsonObject{
        {QStringLiteral("id"), u.id},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), u.email},
        {QStringLiteral("email_confirmed_at"), u.confirmedAt.isValid() ? QJsonValue(iso(u.confirmedAt)) : QJsonValue()},
        {QStringLiteral("confirmed_at"), u.confirmedAt.isValid() ? QJsonValue(iso(u.confirmedAt)) : QJsonValue()},
        {QStringLiteral("last_sign_in_at"), u.lastSignInAt.isValid() ? QJsonValue(iso(u.lastSignInAt)) : QJsonValue()},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                     {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), u.userMetadata},
        {QStringLiteral("identities"), QJsonArray{}},
        {QStringLiteral("created_at"), iso(u.createdAt)},
        {QStringLiteral("updated_at"), iso(u.updatedAt)},
        {QStringLiteral("is_anonymous"), false},
    };
}

QString AuthModule::issueRefreshToken(const QString &sessionId)
{
    const QString token = randomToken(18);
    m_refreshTokens.insert(token, RefreshRecord{sessionId, now(), false});
    // operator[] would create a session that does not exist, so newSession() inserts the session
    // before it calls this.
    m_sessions[sessionId].refreshToken = token;
    return token;
}

QJsonObject AuthModule::sessionAnswer(const UserRecord &user, const QString &sessionId, const QString &refreshToken)
{
    // expires_at is absolute and expires_in relative: at clock second 1000 with a lifetime of 3600
    // they are 4600 and 3600.
    const qint64 issued = now().toSecsSinceEpoch();
    return QJsonObject{
        {QStringLiteral("access_token"), issueAccessToken(user.id, user.email, m_accessTtl, sessionId)},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), double(m_accessTtl.count())},
        {QStringLiteral("expires_at"), double(issued + m_accessTtl.count())},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), userJson(user)},
    };
}

QJsonObject AuthModule::newSession(UserRecord &user)
{
    // Set first so that the user object in the answer already shows this sign-in.
    user.lastSignInAt = now();
    const QString sessionId = newUuid();
    m_sessions.insert(sessionId, SessionRecord{user.id, QString(), now()});
    const QString refresh = issueRefreshToken(sessionId);
    return sessionAnswer(user, sessionId, refresh);
}

// Takes the session with all its refresh tokens, spent ones included. The id must not be a
// reference into a record that is erased here, since it is compared again after each erase.
void AuthModule::revokeSession(const QString &sessionId)
{
    m_sessions.remove(sessionId);
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
        if (it->sessionId == sessionId)
            it = m_refreshTokens.erase(it);
        else
            ++it;
    }
}

QString AuthModule::linkFor(const OtpRecord &otp) const
{
    // redirect_to is encoded as a whole, otherwise an & in it would cut it short. The type in the
    // link is informational: verifyLink() takes the type from the record.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("token"), otp.tokenHash);
    q.addQueryItem(QStringLiteral("type"), otp.type);
    if (!otp.redirectTo.isEmpty())
        q.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(otp.redirectTo)));
    return baseUrl() + QStringLiteral("/verify?") + q.toString(QUrl::FullyEncoded);
}

std::optional<Answer> AuthModule::checkApiKey(const IncomingRequest &request) const
{
    // The header wins over the query parameter. Any non-empty key is accepted until an expected
    // one has been set.
    QString key = QString::fromUtf8(request.header("apikey")).trimmed();
    if (key.isEmpty())
        key = request.queryValue(QStringLiteral("apikey")).trimmed();
    if (key.isEmpty())
        return Answer::json(
            QJsonObject{{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                        {QStringLiteral("hint"), QStringLiteral("No `apikey` request header or url param was found.")}},
            401);
    if (!m_expectedApiKey.isEmpty() && key != m_expectedApiKey)
        return Answer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                                        {QStringLiteral("hint"), QStringLiteral("Double check your `anon` API key.")}},
                            401);
    return std::nullopt;
}

std::optional<Answer> AuthModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    const QString first = segments.value(0);
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";

    // The e-mail link is opened by a browser, and the health answer serves reachability probes:
    // neither needs the API key.
    if (segments.size() == 1 && first == QLatin1String("verify") && get)
        return verifyLink(request);
    if (segments.size() == 1 && first == QLatin1String("health") && get)
        return Answer::json(QJsonObject{{QStringLiteral("version"), QStringLiteral("standin")},
                                        {QStringLiteral("name"), QStringLiteral("GoTrue")},
                                        {QStringLiteral("description"), QStringLiteral("Stand-in sign-in service")}});

    if (auto refused = checkApiKey(request))
        return refused;
    // Every route is a single segment; a longer path is refused only after the key check.
    if (segments.size() != 1)
        return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));

    QJsonObject body;
    // An empty body stays an empty object, so logout can be posted without one and the other
    // handlers report missing fields themselves.
    if (post && !request.body.trimmed().isEmpty()) {
        const QJsonValue json = request.json();
        if (!json.isObject())
            return authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
        body = json.toObject();
    }

    if (first == QLatin1String("settings") && get)
        return Answer::json(QJsonObject{{QStringLiteral("external"), QJsonObject{{QStringLiteral("email"), true}}},
                                        {QStringLiteral("disable_signup"), false},
                                        {QStringLiteral("mailer_autoconfirm"), true}});
    if (first == QLatin1String("signup") && post)
        return signUp(request, body);
    if (first == QLatin1String("token") && post)
        return token(request, body);
    if (first == QLatin1String("otp") && post)
        return otp(request, body);
    if (first == QLatin1String("verify") && post)
        return verifyPost(body);
    if (first == QLatin1String("user") && get)
        return userOf(request);
    if (first == QLatin1String("logout") && post)
        return logout(request);
    // Separates a known path with the wrong method from an unknown path: DELETE on "user" gives
    // 405, on "users" 404.
    const QStringList known{QStringLiteral("health"), QStringLiteral("settings"), QStringLiteral("signup"),
                            QStringLiteral("token"),  QStringLiteral("otp"),      QStringLiteral("verify"),
                            QStringLiteral("user"),   QStringLiteral("logout")};
    if (known.contains(first))
        return authError(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

Answer AuthModule::signUp(const IncomingRequest &request, const QJsonObject &body)
{
    Q_UNUSED(request);
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty() || !plausibleEmail(email))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unable to validate email address: invalid format"));
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < 6) {
        Answer a = Answer::json(
            QJsonObject{{QStringLiteral("code"), 422},
                        {QStringLiteral("error_code"), QStringLiteral("weak_password")},
                        {QStringLiteral("msg"), QStringLiteral("Password should be at least 6 characters.")},
                        {QStringLiteral("weak_password"),
                         QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}},
            422);
        return a;
    }
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    UserRecord *existing = findByEmail(email);
    if (existing && existing->confirmedAt.isValid())
        return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
    UserRecord *user = existing;
    if (!user) {
        user = &addUser(email, password, data, QString());
    } else {
        // Created by a one-time sign-in and never confirmed: this sign-up takes it over.
        user->passwordHash = hashPassword(password, user->salt);
        // Merged key by key: sent values replace older ones, and keys that were not sent stay.
        for (auto it = data.begin(); it != data.end(); ++it)
            user->userMetadata.insert(it.key(), it.value());
        user->updatedAt = now();
    }
    user->confirmedAt = now(); // confirmation is off
    // A code still pending from the one-time sign-in would otherwise remain usable after the
    // sign-up.
    m_otps.remove(user->id);
    return Answer::json(newSession(*user));
}

Answer AuthModule::token(const IncomingRequest &request, const QJsonObject &body)
{
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password"))
        return passwordGrant(body);
    if (grant == QLatin1String("refresh_token"))
        return refreshGrant(body);
    if (grant == QLatin1String("pkce"))
        return pkceGrant(body);
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
}

Answer AuthModule::passwordGrant(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    UserRecord *user = findByEmail(email);
    // An unknown address and a wrong password get the same answer.
    if (!user || !passwordMatches(*user, password))
        return invalidCredentials();
    // Tested after the password, so only someone who knows it learns that the account is
    // unconfirmed.
    if (!user->confirmedAt.isValid())
        return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
    return Answer::json(newSession(*user));
}

// Tokens rotate: each refresh spends the one presented and hands out a successor. If A yields B
// and A comes back, the session is revoked, and B is then answered as not found.
Answer AuthModule::refreshGrant(const QJsonObject &body)
{
    const QString token = body.value(QStringLiteral("refresh_token")).toString();
    if (token.isEmpty())
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Refresh Token is required"));
    const auto it = m_refreshTokens.constFind(token);
    if (it == m_refreshTokens.constEnd() || !m_sessions.contains(it->sessionId))
        return authError(400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    // A copy, because revokeSession() erases the entry that the iterator points at.
    const RefreshRecord record = *it;
    if (record.used) {
        // A used token presented again: someone else may hold it. The whole session goes.
        revokeSession(record.sessionId);
        return authError(400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // A lifetime of 0 means refresh tokens do not expire. With 60, a token issued at second 100 is
    // refused from second 160 on.
    if (m_refreshTtl.count() > 0 && record.issuedAt.addSecs(m_refreshTtl.count()) <= now()) {
        revokeSession(record.sessionId);
        return authError(400, QStringLiteral("session_expired"),
                         QStringLiteral("Invalid Refresh Token: Session Expired"));
    }
    const SessionRecord session = m_sessions.value(record.sessionId);
    const auto user = m_users.constFind(session.userId);
    if (user == m_users.constEnd()) {
        revokeSession(record.sessionId);
        return authError(400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    // Marked rather than deleted; a deleted token would look unknown, and its reuse could not be
    // noticed.
    m_refreshTokens[token].used = true;
    const QString next = issueRefreshToken(record.sessionId);
    return Answer::json(sessionAnswer(*user, record.sessionId, next));
}

Answer AuthModule::pkceGrant(const QJsonObject &body)
{
    const QString authCode = body.value(QStringLiteral("auth_code")).toString();
    const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
    if (authCode.isEmpty() || verifier.isEmpty())
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
    QString flowId;
    // Flows whose link has not been opened have an empty authCode and are passed over.
    for (auto it = m_flows.constBegin(); it != m_flows.constEnd(); ++it)
        if (!it->authCode.isEmpty() && it->authCode == authCode)
            flowId = it.key();
    if (flowId.isEmpty())
        return authError(404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
    const FlowState flow = m_flows.value(flowId);
    // createdAt was renewed when the link was opened, so the lifetime runs from there and not from
    // the request for the code.
    if (flow.createdAt.addSecs(m_flowTtl.count()) <= now()) {
        m_flows.remove(flowId);
        return authError(422, QStringLiteral("flow_state_expired"),
                         QStringLiteral("invalid flow state, flow state has expired"));
    }
    // The SHA-256 digest in unpadded base64url is 43 characters long, the form in which the
    // challenge is expected; with "plain" the verifier itself is compared.
    const QString computed =
        flow.method == QLatin1String("plain")
            ? verifier
            : QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (computed != flow.challenge)
        return authError(400, QStringLiteral("bad_code_verifier"),
                         QStringLiteral("code challenge does not match previously saved code verifier"));
    // An auth code works once: the flow goes before the session is made.
    m_flows.remove(flowId);
    const auto user = m_users.find(flow.userId);
    if (user == m_users.end())
        return authError(404, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
    return Answer::json(newSession(*user));
}

Answer AuthModule::otp(const IncomingRequest &request, const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    if (email.isEmpty() || !plausibleEmail(email))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unable to validate email address: invalid format"));
    // Accounts are created unless create_user is an explicit false; a missing or non-boolean value
    // counts as true.
    const bool createUser = body.value(QStringLiteral("create_user")).toBool(true);
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    UserRecord *user = findByEmail(email);
    QString type = QStringLiteral("magiclink");
    if (!user) {
        if (!createUser)
            return authError(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
        // No password and not yet confirmed: opening the link or typing the code confirms the
        // account.
        user = &addUser(email, QString(), data, QString());
        type = QStringLiteral("signup");
    }

    const QString challenge = body.value(QStringLiteral("code_challenge")).toString();
    const QString method = body.value(QStringLiteral("code_challenge_method")).toString().toLower();
    QString flowId;
    // Without a challenge flowId stays empty, and the link will hand out tokens directly.
    if (!challenge.isEmpty()) {
        if (method != QLatin1String("s256") && method != QLatin1String("plain"))
            return authError(400, QStringLiteral("validation_failed"),
                             QStringLiteral("Code challenge method not supported"));
        flowId = newUuid();
        m_flows.insert(flowId, FlowState{user->id, challenge, method, QString(), now()});
    }
    // One pending code per user: a new request replaces the previous code and its flow.
    if (m_otps.contains(user->id))
        m_flows.remove(m_otps.value(user->id).flowId);

    OtpRecord record;
    record.userId = user->id;
    // Kept as text with leading zeros: 42 becomes "000042", and verifyPost() compares it as such.
    record.code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // The random part keeps the token from being derived from address and code. The "pkce_" prefix
    // lets verifyLink() recognise the flow even when no record matches any more.
    record.tokenHash =
        (flowId.isEmpty() ? QString() : QStringLiteral("pkce_"))
        + QString::fromLatin1(
            QCryptographicHash::hash((user->email + record.code + randomToken(8)).toUtf8(), QCryptographicHash::Sha224)
                .toHex());
    record.type = type;
    record.redirectTo = request.queryValue(QStringLiteral("redirect_to")).trimmed();
    record.flowId = flowId;
    record.expiresAt = now().addSecs(m_otpTtl.count());
    m_otps.insert(user->id, record);

    mailLine(QStringLiteral("[standin] one-time code for %1: %2").arg(user->email, record.code));
    mailLine(QStringLiteral("[standin] sign-in link for %1: %2").arg(user->email, linkFor(record)));
    // The code is left out of the answer; it reaches a person through stderr and a test through
    // lastCodeFor().
    return Answer::json(QJsonObject{});
}

Answer AuthModule::verifyPost(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString token = body.value(QStringLiteral("token")).toString().trimmed();
    const QString type = body.value(QStringLiteral("type")).toString();
    if (email.trimmed().isEmpty() || token.isEmpty())
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Verify requires an email and a token"));
    const QStringList types{QStringLiteral("email"), QStringLiteral("magiclink"), QStringLiteral("signup")};
    if (!types.contains(type))
        return authError(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Verify requires a verification type"));
    UserRecord *user = findByEmail(email);
    if (!user || !m_otps.contains(user->id))
        return otpInvalid();
    OtpRecord &record = m_otps[user->id];
    // A code ends exactly at expiresAt: with a lifetime of 300 seconds it passes at second 299 and
    // fails at 300.
    if (record.used || record.expiresAt <= now() || record.code != token)
        return otpInvalid();
    // Code and link share this record, so typing the code also spends the link, and the flow
    // behind it is no longer needed.
    record.used = true;
    m_flows.remove(record.flowId);
    if (!user->confirmedAt.isValid())
        user->confirmedAt = now();
    return Answer::json(newSession(*user));
}

// The browser follows the redirect, so the outcome travels in its address: an error, an auth code,
// or the tokens themselves.
Answer AuthModule::verifyLink(const IncomingRequest &request)
{
    const QString tokenHash = request.queryValue(QStringLiteral("token"));
    QString redirectTo = request.queryValue(QStringLiteral("redirect_to")).trimmed();

    OtpRecord *record = nullptr;
    if (!tokenHash.isEmpty())
        for (auto it = m_otps.begin(); it != m_otps.end(); ++it)
            if (it->tokenHash == tokenHash)
                record = &*it;
    // The target is chosen in order: the link's own redirect_to, the one stored with the record,
    // the site URL that was set, then the default.
    if (redirectTo.isEmpty() && record)
        redirectTo = record->redirectTo;
    if (redirectTo.isEmpty())
        redirectTo = m_siteUrl.isEmpty() ? kDefaultSiteUrl : m_siteUrl;

    if (!record || record->used || record->expiresAt <= now()) {
        // The error goes in the fragment, and for the proof-key flow (its links' tokens start
        // with "pkce_") in the query as well.
        const QList<QPair<QString, QString>> error{
            {QStringLiteral("error"), QStringLiteral("access_denied")},
            {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
            {QStringLiteral("error_description"), QStringLiteral("Email link is invalid or has expired")}};
        const bool proofKeyFlow = tokenHash.startsWith(QLatin1String("pkce_"));
        return seeOther(
            withParameters(proofKeyFlow ? withParameters(redirectTo, error, false) : redirectTo, error, true));
    }
    // Spent on the first opening, whichever way it continues: a second opening gets the expired
    // redirect, and the typed code stops working too.
    record->used = true;
    const auto user = m_users.find(record->userId);
    if (user == m_users.end())
        return authError(404, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
    if (!user->confirmedAt.isValid())
        user->confirmedAt = now();

    if (!record->flowId.isEmpty() && m_flows.contains(record->flowId)) {
        // No session exists yet: the application must bring the matching verifier to pkceGrant().
        // The lifetime restarts here, so the time the link lay unopened does not count against it.
        FlowState &flow = m_flows[record->flowId];
        flow.authCode = newUuid();
        flow.createdAt = now();
        return seeOther(withParameters(redirectTo, {{QStringLiteral("code"), flow.authCode}}, false));
    }
    const QJsonObject session = newSession(*user);
    // Tokens go in the fragment, which a browser does not send to the target's server. The qint64
    // conversion matters: QString::number() on a double keeps six significant digits by default,
    // so 1700000000 would come out as "1.7e+09".
    return seeOther(
        withParameters(redirectTo,
                       {{QStringLiteral("access_token"), session.value(QStringLiteral("access_token")).toString()},
                        {QStringLiteral("expires_at"),
                         QString::number(qint64(session.value(QStringLiteral("expires_at")).toDouble()))},
                        {QStringLiteral("expires_in"),
                         QString::number(qint64(session.value(QStringLiteral("expires_in")).toDouble()))},
                        {QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token")).toString()},
                        {QStringLiteral("token_type"), QStringLiteral("bearer")},
                        {QStringLiteral("type"), record->type}},
                       true));
}

// Nullopt means accepted, and only then are both ids written. A valid token is not enough: its
// session and account must still exist, which is how a sign-out ends access tokens before they
// expire.
std::optional<Answer> AuthModule::authenticate(const IncomingRequest &request, QString *userId,
                                               QString *sessionId) const
{
    const QString bearer = request.bearerToken();
    if (bearer.isEmpty())
        return authError(401, QStringLiteral("no_authorization"),
                         QStringLiteral("This endpoint requires a valid Bearer token"));
    const std::optional<AccessTokenClaims> claims = verifyAccessToken(bearer);
    if (!claims || claims->role != QLatin1String("authenticated"))
        return authError(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature, or token is expired"));
    if (!m_sessions.contains(claims->sessionId))
        return authError(403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"));
    if (!m_users.contains(claims->sub))
        return authError(403, QStringLiteral("user_not_found"),
                         QStringLiteral("User from sub claim in JWT does not exist"));
    *userId = claims->sub;
    *sessionId = claims->sessionId;
    return std::nullopt;
}

Answer AuthModule::userOf(const IncomingRequest &request)
{
    QString userId, sessionId;
    if (auto refused = authenticate(request, &userId, &sessionId))
        return *refused;
    return Answer::json(userJson(m_users.value(userId)));
}

Answer AuthModule::logout(const IncomingRequest &request)
{
    QString userId, sessionId;
    if (auto refused = authenticate(request, &userId, &sessionId))
        return *refused;
    QString scope = request.queryValue(QStringLiteral("scope"));
    // A sign-out without a scope ends every session of the user.
    if (scope.isEmpty())
        scope = QStringLiteral("global");
    if (scope != QLatin1String("global") && scope != QLatin1String("local") && scope != QLatin1String("others"))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
    // Ids are collected first because revokeSession() removes entries from the container being
    // walked. With sessions A (the caller), B and C, local ends A, others ends B and C, and global
    // ends all three.
    QStringList doomed;
    for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
        if (it->userId != userId)
            continue;
        const bool self = it.key() == sessionId;
        if (scope == QLatin1String("global") || (scope == QLatin1String("local") && self)
            || (scope == QLatin1String("others") && !self))
            doomed.append(it.key());
    }
    for (const QString &id : doomed)
        revokeSession(id);
    return Answer::empty(204);
}

} // namespace standin
