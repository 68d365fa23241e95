#include "stand_in_tokens.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace standin {

namespace {

// A static inside the function is created on the first call, so the secret is usable even from
// another file's static initialisation.
QByteArray &secretSlot()
{
    static QByteArray secret;
    return secret;
}

QByteArray randomSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts in 32-bit words: 32 bytes are 8 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Encoding and decoding must share these options. Without padding a 32-byte signature takes 43
// characters, not 44.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

QByteArray sign(const QByteArray &signingInput)
{
    return QMessageAuthenticationCode::hash(signingInput, tokenSecret(), QCryptographicHash::Sha256)
        .toBase64(kBase64Url);
}

// Compares without stopping at the first difference, so the time taken tells nothing about the
// expected signature.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Only the contents are compared in constant time; a different length returns at once.
    if (a.size() != b.size())
        return false;
    // Each XOR is zero only for equal bytes, and OR keeps every bit once set: 'A' against 'B'
    // gives 3, and diff stays non-zero to the end.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

std::optional<QJsonObject> decodePart(const QByteArray &part)
{
    // Without the abort option Qt skips characters outside the alphabet, and a damaged part would
    // still decode to something.
    const auto decoded = QByteArray::fromBase64Encoding(part, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

qint64 &clockOffsetSlot()
{
    static qint64 offset = 0;
    return offset;
}

} // namespace

QDateTime tokenClockNow()
{
    return QDateTime::currentDateTimeUtc().addSecs(clockOffsetSlot());
}

// Steps add up: advancing by 60 and then by 30 leaves the clock 90 seconds ahead until
// resetTokenClock.
void advanceTokenClock(std::chrono::seconds by)
{
    clockOffsetSlot() += by.count();
}

void resetTokenClock()
{
    clockOffsetSlot() = 0;
}

void setTokenSecret(const QByteArray &secret)
{
    secretSlot() = secret;
}

QByteArray tokenSecret()
{
    // The reference makes the generated secret stick: it is stored in the slot, so later calls
    // sign and check with the same bytes.
    QByteArray &secret = secretSlot();
    if (secret.isEmpty())
        secret = randomSecret();
    return secret;
}

QString issueAccessToken(const QString &userId, const QString &email, std::chrono::seconds ttl,
                         const QString &sessionId)
{
    const qint64 now = tokenClockNow().toSecsSinceEpoch();
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QJsonObject payload{
        {QStringLiteral("sub"), userId},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("iat"), double(now)},
        {QStringLiteral("exp"), double(now + qint64(ttl.count()))},
    };
    const QByteArray signingInput = encodePart(header) + '.' + encodePart(payload);
    return QString::fromLatin1(signingInput + '.' + sign(signingInput));
}

std::optional<AccessTokenClaims> verifyAccessToken(const QString &token, const QDateTime &now, TokenRefusal *refusal)
{
    // Every refusal leaves through here, so the reason is written whenever the caller passed a
    // place for it.
    auto refuse = [refusal](TokenRefusal why) -> std::optional<AccessTokenClaims> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    if (refusal)
        *refusal = TokenRefusal::None;
    const QByteArray raw = token.trimmed().toLatin1();
    const QList<QByteArray> parts = raw.split('.');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty())
        return refuse(TokenRefusal::Malformed);
    const auto header = decodePart(parts.at(0));
    if (!header || header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256"))
        return refuse(TokenRefusal::Malformed);
    // The signature is computed over the parts as received, not over re-encoded JSON, whose bytes
    // could differ for the same content. The payload is not decoded until this has passed.
    if (!sameBytes(sign(parts.at(0) + '.' + parts.at(1)), parts.at(2)))
        return refuse(TokenRefusal::BadSignature);
    const auto payload = decodePart(parts.at(1));
    if (!payload)
        return refuse(TokenRefusal::Malformed);
    AccessTokenClaims claims;
    claims.sub = payload->value(QStringLiteral("sub")).toString();
    claims.email = payload->value(QStringLiteral("email")).toString();
    claims.role = payload->value(QStringLiteral("role")).toString();
    claims.sessionId = payload->value(QStringLiteral("session_id")).toString();
    claims.iat = qint64(payload->value(QStringLiteral("iat")).toDouble());
    claims.exp = qint64(payload->value(QStringLiteral("exp")).toDouble());
    if (claims.sub.isEmpty())
        return refuse(TokenRefusal::Malformed);
    // The expiry second itself is already too late: issued at 1000 with a ttl of 60, a token
    // passes at 1059 and is refused at 1060. A missing "exp" reads as 0 and so counts as expired.
    if (claims.exp <= (now.isValid() ? now : tokenClockNow()).toSecsSinceEpoch())
        return refuse(TokenRefusal::Expired);
    return claims;
}

} // namespace standin
