/*
 * Checks four parts of sign-in support: the scheme expected of a callback link, the move of a PKCE
 * code from a link's fragment to its query, the metadata merged into a sign-up, and the e-mail and
 * password pair kept for offline sign-in. QtTest runs each slot once for every row of its _data()
 * namesake, and the slot fetches the row's columns by name. The credential tests build a fresh
 * in-memory store on each run, so no row sees entries left by another.
 */
#include "core/auth/auth_callback_uri.h"
#include "core/auth/auth_service.h"
#include "core/auth/offline_credentials_store.h"
#include "platform/securestorage/secure_store.h"

#include "await_task.h"
#include "test_registry.h"
#include "in_memory_secure_store.h"

#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

using namespace verta;
using namespace verta::auth;

class TestAuthCallbackUri : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A redirect that is blank or has no scheme falls back to the app's own scheme; otherwise the
    // redirect's own scheme is expected, whatever it is.
    void expectedScheme_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("build default") << "com.example.verta://login-callback/"
                                       << "com.example.verta";
        QTest::newRow("empty") << ""
                               << "com.example.verta";
        QTest::newRow("blank") << "   "
                               << "com.example.verta";
        QTest::newRow("https redirect") << " https://portal.example/auth "
                                        << "https";
        // Without "://" the text is only a relative path, so there is no scheme to take and the
        // default applies.
        QTest::newRow("no scheme") << "login-callback/"
                                   << "com.example.verta";
        QTest::newRow("other app scheme") << "org.other.app://cb"
                                          << "org.other.app";
    }
    void expectedScheme()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, scheme);
        QCOMPARE(expectedCallbackScheme(redirect), scheme);
    }

    // A link needs the move only if its scheme matches, its fragment has a code key and its query
    // has none. When one of these fails, the normalized column repeats the input, fragment
    // included.
    void normalization_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("needs");
        QTest::addColumn<QString>("normalized");
        const QString s = QStringLiteral("com.example.verta://login-callback/");
        QTest::newRow("fragment code, query params")
            << s + "?lang=ru&x=1#code=abc&type=magiclink" << true << s + "?lang=ru&x=1&code=abc&type=magiclink";
        QTest::newRow("fragment only") << s + "#code=abc" << true << s + "?code=abc";
        // The shared key is replaced where it stands in the query: type=signup becomes
        // type=magiclink and stays ahead of a=1, while the new key code goes to the end.
        QTest::newRow("fragment wins for a shared key")
            << s + "?type=signup&a=1#type=magiclink&code=z" << true << s + "?type=magiclink&a=1&code=z";
        // In the fragment %2B stands for a plus and a bare + for a space, so the value is "a+b c".
        // Written back, the plus must be %2B again and the space %20, or the two would be
        // confused.
        QTest::newRow("percent and plus decoded then re-encoded")
            << s + "#code=a%2Bb+c" << true << s + "?code=a%2Bb%20c";
        // A code already in the query blocks the move even when the fragment holds a different
        // one.
        QTest::newRow("code in query and fragment") << s + "?code=q#code=f" << false << s + "?code=q#code=f";
        QTest::newRow("code only in query") << s + "?code=q" << false << s + "?code=q";
        QTest::newRow("other scheme") << "https://evil.example/cb#code=abc" << false
                                      << "https://evil.example/cb#code=abc";
        QTest::newRow("fragment without code") << s + "#access_token=t&type=x" << false << s + "#access_token=t&type=x";
        QTest::newRow("no fragment") << s << false << s;
        QTest::newRow("key without value") << s + "#code" << true << s + "?code=";
        // QUrl lowers the scheme while parsing, so the upper-case link matches and comes out in
        // lower case.
        QTest::newRow("scheme case-insensitive")
            << "COM.EXAMPLE.VERTA://login-callback/#code=k" << true << "com.example.verta://login-callback/?code=k";
    }
    void normalization()
    {
        QFETCH(QString, uri);
        QFETCH(bool, needs);
        QFETCH(QString, normalized);
        const QString scheme = QStringLiteral("com.example.verta");
        QCOMPARE(needsFragmentPkceNormalization(QUrl(uri), scheme), needs);
        const QUrl out = normalizeSupabaseAuthCallbackUri(QUrl(uri), scheme);
        // The expected text passes through QUrl as well, so both sides get the same treatment, and
        // the fully encoded form keeps %2B and %20 visible in the comparison.
        QCOMPARE(out.toString(QUrl::FullyEncoded), QUrl(normalized).toString(QUrl::FullyEncoded));
        if (needs) {
            QVERIFY(!out.hasFragment());
            QVERIFY(QUrlQuery(out).hasQueryItem(QStringLiteral("code")));
        }
    }

    void signUpMetadata_data()
    {
        // The given column tells an absent argument from a supplied object; when it is false,
        // extra is ignored and std::nullopt is passed.
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QJsonObject>("merged");
        QTest::newRow("none") << QJsonObject{} << false << QJsonObject{{"registration_source", "verta_app"}};
        QTest::newRow("extra entries") << QJsonObject{{"full_name", "Мария"}} << true
                                       << QJsonObject{{"registration_source", "verta_app"}, {"full_name", "Мария"}};
        QTest::newRow("extra wins") << QJsonObject{{"registration_source", "portal"}} << true
                                    << QJsonObject{{"registration_source", "portal"}};
    }
    void signUpMetadata()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, given);
        QFETCH(QJsonObject, merged);
        QCOMPARE(AuthService::mergeUserMetadata(given ? std::optional<QJsonObject>(extra) : std::nullopt), merged);
    }

    // The stored pair: what readPair and hasStoredCredentials see for each set of entries.
    void offlineCredentials_data()
    {
        // QVariant lets a row tell an entry that was never written (invalid) from one stored as an
        // empty string.
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<bool>("pair");
        QTest::newRow("both") << QVariant("a@b.kz") << QVariant("secret1") << true << true;
        // hasStoredCredentials depends on the password alone, while readPair needs both entries to
        // be non-empty. Hence a lone password gives true for the first and no pair for the second.
        QTest::newRow("password without e-mail") << QVariant() << QVariant("secret1") << true << false;
        QTest::newRow("e-mail without password") << QVariant("a@b.kz") << QVariant() << false << false;
        QTest::newRow("empty password") << QVariant("a@b.kz") << QVariant("") << false << false;
        QTest::newRow("empty e-mail") << QVariant("") << QVariant("secret1") << true << false;
        QTest::newRow("nothing") << QVariant() << QVariant() << false << false;
    }
    void offlineCredentials()
    {
        QFETCH(QVariant, email);
        QFETCH(QVariant, password);
        QFETCH(bool, hasStored);
        QFETCH(bool, pair);
        auto secure = std::make_shared<securestorage::InMemorySecureStore>();
        // Entries are written directly under the store's keys, so half a pair can be set up
        // without save().
        if (email.isValid())
            testing::await(secure->write(OfflineCredentialsStore::emailKey, email.toString()));
        if (password.isValid())
            testing::await(secure->write(OfflineCredentialsStore::passwordKey, password.toString()));
        const OfflineCredentialsStore store(secure);
        QCOMPARE(testing::await(store.hasStoredCredentials()), hasStored);
        const auto read = testing::await(store.readPair());
        QCOMPARE(read.has_value(), pair);
        if (pair) {
            QCOMPARE(read->email, email.toString());
            QCOMPARE(read->password, password.toString());
        }
    }

    void offlineCredentialsSaveTrimsEmailOnlyAndClearRemovesBoth()
    {
        auto secure = std::make_shared<securestorage::InMemorySecureStore>();
        const OfflineCredentialsStore store(secure);
        testing::await(store.save(QStringLiteral("  rider@example.com "), QStringLiteral(" pass word ")));
        const auto pair = testing::await(store.readPair());
        // QVERIFY leaves the test when there is no pair, so the dereferences below are reached
        // only with a value.
        QVERIFY(pair);
        QCOMPARE(pair->email, QStringLiteral("rider@example.com"));
        QCOMPARE(pair->password, QStringLiteral(" pass word "));
        testing::await(store.clear());
        QVERIFY(!testing::await(store.hasStoredCredentials()));
        // hasStoredCredentials ignores the e-mail, so a leftover address would go unnoticed
        // without reading its entry directly.
        QVERIFY(!testing::await(secure->read(OfflineCredentialsStore::emailKey)));
    }
};

VERTA_TEST_CLASS(TestAuthCallbackUri)
#include "tst_auth_callback_uri.moc"
