/*
 * Checks that the text of a TransportError carries the phrases by which mediaConnectErrorMessage
 * chooses its sentence. The table-driven slots look at text() alone, for phrases that must be
 * added and for messages that must stay as they are. The remaining slots provoke real failures in
 * Qt's network stack through failureOf, wrap the message they get back and follow it to the final
 * sentence. They need a running event loop and use only loopback or a reserved name.
 */
#include <QtTest>

#include "core/errors/error_texts.h"
#include "platform/errors/errors.h"
#include "test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

using namespace verta;

// Needed for the kind column of both tables; like any use of this macro it has to stay at global
// scope.
Q_DECLARE_METATYPE(TransportError::Kind)

namespace {

// The unnamed namespace keeps these apart from the constants of the same names in
// tst_error_texts.cpp. The wording has to stay equal in both.
const QString kHostLookup =
    QStringLiteral("Не удалось подключиться к серверу звонка. Проверьте интернет или повторите позже.");
const QString kNoLink = QStringLiteral("Нет связи с сервером звонка. Проверьте интернет.");

// Sends a GET and waits for the toolkit's failure: its error code and message.
QPair<QNetworkReply::NetworkError, QString> failureOf(const QUrl &url)
{
    // Declared before the reply so that it is destroyed after it. The reply is a child of the
    // manager, and deleting it first takes it off the manager's list, so it is not deleted twice.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Shorter than the 15000 ms wait below, so a stalled request ends itself with an error before
    // the wait gives up.
    request.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Waiting this way keeps the event loop running, which the request needs, and so does a test
    // server living on the same thread. After a time-out the code returned is one that no test
    // expects.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 15000))
        return {QNetworkReply::UnknownNetworkError, QString()};
    return {reply->error(), reply->errorString()};
}

} // namespace

class TstTransportErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void carriesSocketWording_data()
    {
        QTest::addColumn<TransportError::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fragments");

        using K = TransportError::Kind;
        // The original message must survive beside the two added phrases; either of those leads to
        // the host lookup sentence.
        QTest::newRow("host not found") << K::ConnectionError << "Host cms.invalid not found" << 0
                                        << QStringList{"Host cms.invalid not found", "Failed host lookup", "errno = 7"};
        QTest::newRow("refused") << K::ConnectionError << "Connection refused" << 0
                                 << QStringList{"SocketException: Connection refused"};
        // The message speaks of closing, while the call text looks for "Connection reset", so that
        // phrase has to be added.
        QTest::newRow("closed") << K::ConnectionError << "Connection closed" << 0 << QStringList{"Connection reset"};
        QTest::newRow("unreachable") << K::ConnectionError << "Network unreachable" << 0
                                     << QStringList{"Network is unreachable"};
        QTest::newRow("socket time-out") << K::ConnectionError << "Socket operation timed out" << 0
                                         << QStringList{"timed out"};
        // The message does not mention a time-out; both fragments come from the kind.
        QTest::newRow("connect time-out") << K::ConnectionTimeout << "nothing sent within 12000 ms" << 0
                                          << QStringList{"[connectionTimeout]", "timed out"};
        QTest::newRow("receive time-out")
            << K::ReceiveTimeout << "no byte within 4000 ms" << 0 << QStringList{"[receiveTimeout]", "timed out"};
        QTest::newRow("send time-out") << K::SendTimeout << "body not sent" << 0 << QStringList{"timed out"};
        // 503 is given only as a number, so finding it in the text proves that the status is
        // written out.
        QTest::newRow("bad response keeps status") << K::BadResponse << "Service Unavailable" << 503
                                                   << QStringList{"[badResponse]", "Service Unavailable", "503"};
    }
    void carriesSocketWording()
    {
        QFETCH(TransportError::Kind, kind);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QStringList, fragments);
        const QString text = TransportError(kind, message, status).text();
        QVERIFY2(text.startsWith(QStringLiteral("TransportError [")), qPrintable(text));
        // All fragments must occur, in any order. The first one missing ends the row, and the full
        // text is printed with it.
        for (const QString &f : fragments)
            QVERIFY2(text.contains(f), qPrintable(text + QStringLiteral(" lacks ") + f));
    }

    void addsNothingWhereNothingFits_data()
    {
        QTest::addColumn<TransportError::Kind>("kind");
        QTest::addColumn<QString>("message");
        using K = TransportError::Kind;
        QTest::newRow("TLS failure") << K::ConnectionError << "SSL handshake failed";
        QTest::newRow("cancelled") << K::Cancel << "Operation canceled";
        // The prefix is already there and must not be put in front a second time.
        QTest::newRow("already worded") << K::ConnectionError << "SocketException: Connection refused";
        QTest::newRow("time-out already says so") << K::ReceiveTimeout << "Operation timed out";
    }
    void addsNothingWhereNothingFits()
    {
        QFETCH(TransportError::Kind, kind);
        QFETCH(QString, message);
        const TransportError error(kind, message);
        // Compares the whole text, so any extra phrase fails the row, not only the ones known
        // today.
        QCOMPARE(error.text(), QStringLiteral("TransportError [%1]: %2").arg(error.kindName(), message));
    }

    // Real failures of the toolkit's network stack, wrapped the way the HTTP client does, reach
    // the fixed sentences of the call views.
    void refusedConnectionOnLoopback()
    {
        // Listening without a port number makes the system pick a free one. Once the probe is
        // closed nobody listens there, and a connection to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        const auto [code, message] = failureOf(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        // The code is checked first, so a different kind of failure is not mistaken for a wrong
        // sentence.
        QCOMPARE(code, QNetworkReply::ConnectionRefusedError);
        const TransportError error(TransportError::Kind::ConnectionError, message);
        QCOMPARE(mediaConnectErrorMessage(error), kNoLink);
    }
    void closedConnectionOnLoopback()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Runs while failureOf waits, on the same thread; the server therefore has to live until
        // that call returns.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it yields null.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // Hanging up without sending a byte of an answer is what the client reports as
                // closed by the remote host.
                s->close();
                s->deleteLater();
            }
        });
        const auto [code, message] = failureOf(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())));
        QCOMPARE(code, QNetworkReply::RemoteHostClosedError);
        const TransportError error(TransportError::Kind::ConnectionError, message);
        // Tested before the sentence, to show whether a failure lies in the added wording or in
        // the choice made from it.
        QVERIFY2(error.text().contains(QStringLiteral("Connection reset")), qPrintable(error.text()));
        QCOMPARE(mediaConnectErrorMessage(error), kNoLink);
    }
    void unknownHost()
    {
        // The reserved .invalid domain never resolves; without a resolver the lookup fails too.
        const auto [code, message] = failureOf(QUrl(QStringLiteral("http://verta-test.invalid/")));
        // Depends on the machine: a resolver or proxy that answers for unknown names gives another
        // code. That says nothing about the texts, so the test is skipped instead of failed.
        if (code != QNetworkReply::HostNotFoundError)
            QSKIP(qPrintable(QStringLiteral("host lookup did not fail as expected here: ") + message));
        const TransportError error(TransportError::Kind::ConnectionError, message);
        QCOMPARE(mediaConnectErrorMessage(error), kHostLookup);
    }
};

// As in the other test file, moc's output has to follow the class.
VERTA_TEST_CLASS(TstTransportErrorText)
#include "tst_transport_error_text.moc"
