/*
 * Checks how DeepLinkSource picks one link out of a command line and passes later ones on as
 * signals. Table rows hand argument lists to the constructor and compare initialLink() with the
 * expected URL; other cases push URLs through deliver() and count linkReceived and streamError
 * with signal spies. The scheme given at construction decides what is accepted on both paths. The
 * order of spy and deliver() matters, because links delivered before a listener connects are held
 * until one does.
 */
#include "platform/deeplink/deep_link_source.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using verta::deeplink::DeepLinkSource;

namespace {
const QString scheme = QStringLiteral("com.example.verta");
}

// The class is defined in a .cpp file and uses Q_OBJECT, so the moc output has to be included at
// the end, once the class is complete. A slot with a _data partner runs once per row, and each run
// builds its own source, so no held link carries over to the next row.
class DeepLinkSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialLinkFromArguments_data()
    {
        QTest::addColumn<QString>("acceptedScheme");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // empty: no link

        const QString callback = QStringLiteral("com.example.verta://login-callback/?code=abc");
        QTest::newRow("no arguments") << scheme << QStringList{QStringLiteral("/usr/bin/verta")} << QString();
        QTest::newRow("callback link") << scheme << QStringList{QStringLiteral("/usr/bin/verta"), callback} << callback;
        QTest::newRow("fragment form") << scheme
                                       << QStringList{QStringLiteral("verta"),
                                                      QStringLiteral(
                                                          "com.example.verta://login-callback/#code=x&type=email")}
                                       << QStringLiteral("com.example.verta://login-callback/#code=x&type=email");
        // Index 0 belongs to the program, so a callback standing there alone gives no link, while
        // the same text at index 1 is accepted.
        QTest::newRow("program position is never the link") << scheme << QStringList{callback} << QString();
        QTest::newRow("windows program path, options before the link")
            << scheme
            << QStringList{QStringLiteral("C:\\Program Files\\Verta\\verta.exe"), QStringLiteral("--minimized"),
                           callback}
            << callback;
        // An argument that does not match does not end the search: the link is found at index 3,
        // behind an https and a mailto URL.
        QTest::newRow("other schemes are skipped")
            << scheme
            << QStringList{QStringLiteral("verta"), QStringLiteral("https://example.org/?code=1"),
                           QStringLiteral("mailto:a@example.org"), callback}
            << callback;
        QTest::newRow("first link wins") << scheme
                                         << QStringList{QStringLiteral("verta"),
                                                        QStringLiteral("com.example.verta://first"),
                                                        QStringLiteral("com.example.verta://second")}
                                         << QStringLiteral("com.example.verta://first");
        QTest::newRow("surrounding blanks")
            << scheme << QStringList{QStringLiteral("verta"), QStringLiteral("  ") + callback + QStringLiteral("\n")}
            << callback;
        // The scheme matches whatever its case. QUrl lowers it while parsing, which is why the
        // expected text is in lower case.
        QTest::newRow("scheme in other case")
            << scheme
            << QStringList{QStringLiteral("verta"), QStringLiteral("COM.Example.VERTA://login-callback/?code=1")}
            << QStringLiteral("com.example.verta://login-callback/?code=1");
        // The match has to cover the whole scheme: com.example.vertax begins with the 17 accepted
        // characters but has an x where the colon should be, so a bare prefix test would let it
        // through.
        QTest::newRow("longer scheme") << scheme
                                       << QStringList{QStringLiteral("verta"), QStringLiteral("com.example.vertax://a")}
                                       << QString();
        QTest::newRow("scheme without link")
            << scheme << QStringList{QStringLiteral("verta"), QStringLiteral("com.example.verta")} << QString();
        QTest::newRow("path holding the scheme")
            << scheme << QStringList{QStringLiteral("verta"), QStringLiteral("/tmp/com.example.verta://x")}
            << QString();
        // The scheme is right here, but the space in the host makes the URL invalid, and that is
        // enough to drop it.
        QTest::newRow("invalid url") << scheme
                                     << QStringList{QStringLiteral("verta"),
                                                    QStringLiteral("com.example.verta://bad host/")}
                                     << QString();
        // The text before the fill has 41 characters, so the link is 9041 long. It is well formed
        // and has the right scheme; only its length rules it out.
        QTest::newRow("overlong link") << scheme
                                       << QStringList{QStringLiteral("verta"),
                                                      QStringLiteral("com.example.verta://login-callback/?code=")
                                                          + QString(9000, u'a')}
                                       << QString();
        // An empty accepted scheme matches nothing, rather than everything.
        QTest::newRow("no scheme accepted") << QString() << QStringList{QStringLiteral("verta"), callback} << QString();
        QTest::newRow("caller's scheme") << QStringLiteral(
            "https") << QStringList{QStringLiteral("verta"), callback, QStringLiteral("https://example.org/cb?code=1")}
                                         << QStringLiteral("https://example.org/cb?code=1");
    }

    void initialLinkFromArguments()
    {
        QFETCH(QString, acceptedScheme);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const DeepLinkSource source(acceptedScheme, arguments);
        const std::optional<QUrl> link = source.initialLink();
        if (expected.isEmpty()) {
            // The message expression must not dereference an empty optional, hence the second test
            // of link inside it.
            QVERIFY2(!link, qPrintable(link ? link->toString() : QString()));
        } else {
            QVERIFY(link);
            QCOMPARE(*link, QUrl(expected));
        }
    }

    void linksBeforeAnyListenerAreKept()
    {
        DeepLinkSource source(scheme, {QStringLiteral("verta")});
        QVERIFY(source.deliver(QUrl(QStringLiteral("com.example.verta://login-callback/?code=1"))));
        QVERIFY(source.deliver(QUrl(QStringLiteral("com.example.verta://login-callback/?code=2"))));
        // Both links are already waiting when the spy connects. The check then polls with the
        // event loop running, so the held links may arrive a little later, but they must keep
        // their order.
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toUrl(), QUrl(QStringLiteral("com.example.verta://login-callback/?code=1")));
        QCOMPARE(received.at(1).at(0).toUrl(), QUrl(QStringLiteral("com.example.verta://login-callback/?code=2")));

        // With a listener in place they go out at once, and nothing is delivered twice.
        QVERIFY(source.deliver(QUrl(QStringLiteral("com.example.verta://login-callback/?code=3"))));
        // Compared without returning to the event loop: with a listener connected, deliver() emits
        // before it returns.
        QCOMPARE(received.count(), 3);
        QTest::qWait(20); // a moment in which nothing may come again
        QCOMPARE(received.count(), 3);
    }

    void deliverRefusesOtherLinks_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("other scheme") << QUrl(QStringLiteral("https://example.org/?code=1"));
        QTest::newRow("invalid") << QUrl();
        QTest::newRow("overlong") << QUrl(QStringLiteral("com.example.verta://login-callback/?code=")
                                          + QString(9000, u'a'));
    }

    void deliverRefusesOtherLinks()
    {
        QFETCH(QUrl, url);
        DeepLinkSource source(scheme, {QStringLiteral("verta")});
        QSignalSpy received(&source, &DeepLinkSource::linkReceived);
        QSignalSpy errors(&source, &DeepLinkSource::streamError);
        QVERIFY(!source.deliver(url));
        QCOMPARE(errors.count(), 1);
        // The error text must not repeat the query, since a callback's code would then end up
        // wherever errors are shown or logged.
        QVERIFY(!errors.at(0).at(0).toString().contains(QStringLiteral("code=")));
        QTest::qWait(20); // a moment in which nothing may be delivered
        QCOMPARE(received.count(), 0);
    }

    void theApplicationsSourceTakesItsSchemeAndArguments()
    {
        const auto source = DeepLinkSource::forApplication();
        QCOMPARE(source->scheme(), scheme);
        // Both sides read the same process arguments, so the comparison holds whatever options the
        // test runner was started with.
        QCOMPARE(source->initialLink(), DeepLinkSource::linkFromArguments(QCoreApplication::arguments(), scheme));
    }
};

VERTA_TEST_CLASS(DeepLinkSourceTest)
#include "tst_deep_link_source.moc"
