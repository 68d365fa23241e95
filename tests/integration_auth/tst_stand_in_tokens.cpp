#include <QtTest>

#include "stand_in_tokens.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Parts count from 0: header, payload, signature. `index` must be a part the token already has, as
// the list is not extended.
QString withPart(const QString &token, int index, const QJsonObject &object)
{
    QStringList parts = token.split(QLatin1Char('.'));
    parts[index] = QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kB64));
    return parts.join(QLatin1Char('.'));
}

// A part that does not decode to a JSON object gives an empty object, not a failure.
QJsonObject partOf(const QString &token, int index)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(token.split(QLatin1Char('.')).at(index).toLatin1(), kB64))
        .object();
}
} // namespace

// The stand-in's access tokens, which the table, storage and realtime modules trust: only an
// untouched, unexpired token of this stand-in passes.
class TstStandInTokens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void issuedTokenVerifies()
    {
        const QString token = standin::issueAccessToken(QStringLiteral("u-1"), QStringLiteral("a@example.com"), 60s,
                                                        QStringLiteral("s-1"));
        const auto claims = standin::verifyAccessToken(token);
        QVERIFY(claims);
        QCOMPARE(claims->sub, QStringLiteral("u-1"));
        QCOMPARE(claims->email, QStringLiteral("a@example.com"));
        QCOMPARE(claims->role, QStringLiteral("authenticated"));
        QCOMPARE(claims->sessionId, QStringLiteral("s-1"));
        QCOMPARE(claims->exp - claims->iat, 60);
        QCOMPARE(partOf(token, 0).value(QStringLiteral("alg")).toString(), QStringLiteral("HS256"));
        // Expired once its lifetime has passed.
        QVERIFY(!standin::verifyAccessToken(token, QDateTime::currentDateTimeUtc().addSecs(61)));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("token");
        const QString good = standin::issueAccessToken(QStringLiteral("u-1"), QStringLiteral("a@example.com"), 60s);
        QJsonObject payload = partOf(good, 1);
        payload.insert(QStringLiteral("sub"), QStringLiteral("u-2"));
        QTest::newRow("payload changed") << withPart(good, 1, payload);
        payload = partOf(good, 1);
        // Still unexpired either way, so only the signature can give this one away.
        payload.insert(QStringLiteral("exp"), payload.value(QStringLiteral("exp")).toDouble() + 3600);
        QTest::newRow("lifetime stretched") << withPart(good, 1, payload);
        QString noneAlg = withPart(good, 0, QJsonObject{{QStringLiteral("alg"), QStringLiteral("none")}});
        // The + 1 keeps the last dot: the token still has three parts, the third one empty.
        QTest::newRow("alg none, no signature") << noneAlg.left(noneAlg.lastIndexOf(QLatin1Char('.')) + 1);
        QTest::newRow("alg none, old signature") << noneAlg;
        QString badSig = good;
        // Not the last character: 32 signature bytes fill 43 characters, 258 bits for 256, so the
        // last one has two spare bits and a change there could decode to the same bytes.
        badSig[badSig.size() - 2] =
            badSig.at(badSig.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("signature changed") << badSig;
        // Properly signed, but its end lies a second in the past, so the test need not wait.
        QTest::newRow("expired") << standin::issueAccessToken(QStringLiteral("u-1"), QString(), -1s);
        QTest::newRow("two parts") << good.left(good.lastIndexOf(QLatin1Char('.')));
        QTest::newRow("garbage") << QStringLiteral("not.a.token");
        QTest::newRow("empty") << QString();
    }
    void refused()
    {
        QFETCH(QString, token);
        QVERIFY(!standin::verifyAccessToken(token));
    }

    void otherSecretRefused()
    {
        const QString token = standin::issueAccessToken(QStringLiteral("u-1"), QString(), 60s);
        const QByteArray previous = standin::tokenSecret();
        standin::setTokenSecret(QByteArrayLiteral("another stand-in"));
        const bool accepted = bool(standin::verifyAccessToken(token));
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // the other secret to later tests.
        standin::setTokenSecret(previous);
        QVERIFY(!accepted);
        QVERIFY(standin::verifyAccessToken(token));
    }
};

VERTA_TEST_CLASS(TstStandInTokens)
#include "tst_stand_in_tokens.moc"
