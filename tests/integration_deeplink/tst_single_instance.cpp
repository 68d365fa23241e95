/*
 * Tests that one process per user keeps running and that later ones hand it their link, or a
 * request to come forward, and then exit. SingleInstanceGuard either listens on a local socket or
 * sends a message to whoever already does; links it takes in come out through its DeepLinkSource.
 * Some cases play the running instance in this process and others start helper programs, all
 * finding each other through XDG_RUNTIME_DIR, which init() sets first. Because the guard may
 * answer from this very thread, waits on its peers keep the event loop running.
 */
#include "platform/deeplink/deep_link_source.h"
#include "platform/deeplink/single_instance_guard.h"
#include "test_registry.h"
#include "test_support.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using verta::deeplink::DeepLinkSource;
using verta::deeplink::SingleInstanceGuard;

namespace {

const QString scheme = QString::fromLatin1(verta::deeplink::applicationScheme);

// Builds a message: the four bytes VRT1, one kind byte, the size as four bytes with the highest
// first, then the payload. The size is passed separately so that a case can announce a length that
// does not match what it sends. A 43-byte link gives 00 00 00 2B as its size and 52 bytes in
// total.
QByteArray frame(char kind, const QByteArray &payload, quint32 size)
{
    QByteArray out = QByteArrayLiteral("VRT1");
    out.append(kind);
    char sizeBytes[4];
    qToBigEndian<quint32>(size, sizeBytes);
    out.append(sizeBytes, 4);
    out.append(payload);
    return out;
}

// The honest form, whose size field matches the payload.
QByteArray frame(char kind, const QByteArray &payload)
{
    return frame(kind, payload, quint32(payload.size()));
}

// One run of the helper program, which starts as the application does.
class Helper {
public:
    explicit Helper(const QStringList &arguments)
    {
        process.setProgram(QStringLiteral(DEEPLINK_HELPER_PATH));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { output += QString::fromUtf8(process.readAllStandardOutput()); });
        process.start();
    }
    // Kills a helper that is still running, so a case that fails halfway leaves no listener
    // behind. This happens in the destructor's body, while output still exists for anything read
    // during the wait.
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QStringList lines() const { return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Also stops waiting once the process has ended, so a helper that fails at the start does not
    // use up the whole time-out. The wait's own result says only that one of the two happened,
    // which is why the lines are looked at again.
    bool waitForLine(const QString &line, int timeoutMs = 10000)
    {
        (void)QTest::qWaitFor([&] { return lines().contains(line) || process.state() == QProcess::NotRunning; },
                              timeoutMs);
        return lines().contains(line);
    }
    // Waits with the event loop running, so a running instance in this process can answer.
    bool waitForExit(int timeoutMs = 15000)
    {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QProcess process;
    QString output;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime;
    QByteArray m_oldRuntime;
    QString m_serverName;

    // The running instance within this process. Members are initialised in the order they are
    // declared: the source comes before the guard that is given its address, and the spies come
    // after the objects they watch. Destruction goes the other way, so the guard is gone before
    // its source.
    struct RunningInstance {
        DeepLinkSource source{scheme, {QStringLiteral("verta")}};
        SingleInstanceGuard guard;
        QSignalSpy links{&source, &DeepLinkSource::linkReceived};
        QSignalSpy errors{&source, &DeepLinkSource::streamError};
        QSignalSpy activations{&guard, &SingleInstanceGuard::activationRequested};
        explicit RunningInstance(const QString &serverName) : guard(serverName, &source) {}
    };

    // Raw bytes to the running instance; gives its answer (empty when it gave none).
    QByteArray sendRaw(const QByteArray &bytes, int waitMs = 2000)
    {
        QLocalSocket client;
        client.connectToServer(m_serverName);
        if (!client.waitForConnected(2000))
            return QByteArray("(no connection)");
        client.write(bytes);
        client.flush();
        QByteArray answer;
        QElapsedTimer t;
        t.start();
        // The guard may live in this same thread, so a blocking read would keep it from ever
        // answering. qWait() lets it run between reads, and the loop ends at the first bytes, at a
        // disconnect or when the time is up.
        while (answer.isEmpty() && t.elapsed() < waitMs) {
            QTest::qWait(10); // between two reads of the socket
            answer += client.readAll();
            if (client.state() != QLocalSocket::ConnectedState) {
                // Bytes may have come in between the read above and the check of the state, so the
                // buffer is emptied once more before giving up on the closed socket.
                answer += client.readAll();
                break;
            }
        }
        return answer;
    }

private Q_SLOTS:
    void init()
    {
        // The per-user socket goes to the runtime directory: a fresh private one per case, seen by
        // this process and the helpers alike.
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        // Asked for only after the variable is set, since the name is built from it. The
        // comparison proves that the socket lies in the private directory, so the test cannot meet
        // an instance the user is really running.
        m_serverName = SingleInstanceGuard::defaultServerName(scheme);
        QCOMPARE(m_serverName, m_runtime->path() + QStringLiteral("/com.example.verta.instance"));
    }

    void cleanup()
    {
        // An unset variable was read as an empty array, so empty is put back as unset.
        if (m_oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        m_runtime.reset();
    }

    void linkFromSecondProcessReachesRunningInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString query = QStringLiteral("com.example.verta://login-callback/?code=4f1c2e&type=magiclink");
        QTest::newRow("query callback") << QStringList{query} << query;
        QTest::newRow("fragment callback, after options")
            << QStringList{QStringLiteral("--minimized"),
                           QStringLiteral("com.example.verta://login-callback/#code=9a&type=email")}
            << QStringLiteral("com.example.verta://login-callback/#code=9a&type=email");
        // Percent escapes have to arrive as they were sent. Decoding them on the way would, for
        // one, turn %20 into a bare blank.
        QTest::newRow("encoded text")
            << QStringList{QStringLiteral("com.example.verta://open/?title=%D0%93%D0%BE%D0%BD%D0%BA%D0%B0&a=b%20c")}
            << QStringLiteral("com.example.verta://open/?title=%D0%93%D0%BE%D0%BD%D0%BA%D0%B0&a=b%20c");
    }

    void linkFromSecondProcessReachesRunningInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        RunningInstance first(m_serverName);
        // No value means that nobody else was listening and this guard now is. A process that
        // hands over gets a value instead.
        QCOMPARE(first.guard.handOverOrListen({QStringLiteral("verta")}), std::nullopt);
        QVERIFY(first.guard.isListening());

        Helper second(arguments);
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_COMPARE(first.links.count(), 1);
        // Strict parsing takes the expected text as it stands instead of repairing it, so a change
        // made on the way is not hidden.
        QCOMPARE(first.links.at(0).at(0).toUrl(), QUrl(expected, QUrl::StrictMode));
        // A link brings its own activation: the sender makes one hand-over, and the window is
        // asked to come forward as well.
        QCOMPARE(first.activations.count(), 1);
        QCOMPARE(first.errors.count(), 0);
        QVERIFY(second.lines().isEmpty()); // it never became a running instance
    }

    void secondProcessWithoutLinkAsksToComeForward_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("link of another scheme") << QStringList{QStringLiteral("https://example.org/?code=1")};
        QTest::newRow("file path") << QStringList{QStringLiteral("/home/member/notes.txt")};
        // The link is 9041 characters long and is dropped by the second process itself. What is
        // left is a start without a link, so the running instance reports no error.
        QTest::newRow("overlong link") << QStringList{QStringLiteral("com.example.verta://login-callback/?code=")
                                                      + QString(9000, u'a')};
    }

    void secondProcessWithoutLinkAsksToComeForward()
    {
        QFETCH(QStringList, arguments);
        RunningInstance first(m_serverName);
        QCOMPARE(first.guard.handOverOrListen({QStringLiteral("verta")}), std::nullopt);

        Helper second(arguments);
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_COMPARE(first.activations.count(), 1);
        QTest::qWait(20); // a moment in which no link may follow the activation
        QCOMPARE(first.links.count(), 0);
        QCOMPARE(first.errors.count(), 0);
    }

    void runningInstanceInAnotherProcess()
    {
        const QString launchLink = QStringLiteral("com.example.verta://login-callback/?code=launch");
        Helper first({launchLink});
        QVERIFY2(first.waitForLine(QStringLiteral("ready")), qPrintable(first.output));
        QVERIFY(first.lines().contains(QStringLiteral("initial ") + launchLink));

        const QString link = QStringLiteral("com.example.verta://login-callback/#code=second");
        Helper second({link});
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY2(first.waitForLine(QStringLiteral("link ") + link), qPrintable(first.output));
        QVERIFY(first.waitForLine(QStringLiteral("activate")));

        Helper third({});
        QVERIFY(third.waitForExit());
        QCOMPARE(third.process.exitCode(), 0);
        // One activation came with the second process's link and one from the third, which had
        // none.
        QTRY_COMPARE(first.lines().count(QStringLiteral("activate")), 2);

        // A clean exit takes the socket away; the next process is the running instance again.
        first.process.closeWriteChannel();
        QVERIFY(first.waitForExit());
        QCOMPARE(first.process.exitCode(), 0);
        QVERIFY(!QFile::exists(m_serverName));
        Helper next({});
        QVERIFY2(next.waitForLine(QStringLiteral("ready")), qPrintable(next.output));
    }

    void leftoverServerDoesNotBlockFirstInstance_data()
    {
        QTest::addColumn<bool>("killedInstance"); // else a plain file where the socket goes
        QTest::newRow("instance killed") << true;
        QTest::newRow("file in the way") << false;
    }

    void leftoverServerDoesNotBlockFirstInstance()
    {
        QFETCH(bool, killedInstance);
        if (killedInstance) {
            Helper crashed({});
            QVERIFY2(crashed.waitForLine(QStringLiteral("ready")), qPrintable(crashed.output));
            // A killed process cannot clean up, so its socket file stays although nobody listens
            // on it any more.
            crashed.process.kill();
            // A blocking wait is fine here, as the helper needs no answer from this process in
            // order to end.
            QVERIFY(crashed.process.waitForFinished(5000));
        } else {
            QFile junk(m_serverName);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("left behind");
        }
        // Makes sure that the obstacle is really there; without it the rest would pass without
        // testing anything.
        QVERIFY(QFile::exists(m_serverName));

        RunningInstance first(m_serverName);
        QCOMPARE(first.guard.handOverOrListen({QStringLiteral("verta")}), std::nullopt);
        QVERIFY(first.guard.isListening());

        // Listening alone does not prove that the name was taken over properly, so a real second
        // process has to get through as well.
        const QString link = QStringLiteral("com.example.verta://login-callback/?code=after-crash");
        Helper second({link});
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_COMPARE(first.links.count(), 1);
        QCOMPARE(first.links.at(0).at(0).toUrl(), QUrl(link));
    }

    void processesStartedTogetherElectOneInstance()
    {
        std::vector<std::unique_ptr<Helper>> helpers;
        // All eight start without waiting for one another, so several may find no listener at the
        // same moment and compete for the name.
        for (int i = 0; i < 8; ++i)
            helpers.push_back(std::make_unique<Helper>(QStringList{}));
        // Exactly one stays and listens; the others hand over to it and exit 0.
        auto exited = [&] {
            int n = 0;
            for (const auto &h : helpers)
                n += h->process.state() == QProcess::NotRunning ? 1 : 0;
            return n;
        };
        // With eight helpers and one winner, seven have to end. The time-out is longer than usual
        // because so many processes start at once.
        QTRY_COMPARE_WITH_TIMEOUT(exited(), 7, 15000);
        int running = 0;
        for (const auto &h : helpers) {
            if (h->process.state() != QProcess::NotRunning) {
                ++running;
                QVERIFY(h->waitForLine(QStringLiteral("ready")));
                // Each of the seven that left must have reached the winner, so none may exit with
                // 0 without its request being counted.
                QTRY_COMPARE(h->lines().count(QStringLiteral("activate")), 7);
            } else {
                QCOMPARE(h->process.exitCode(), 0);
            }
        }
        QCOMPARE(running, 1);
    }

    void refusesForeignMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<char>("answer");    // 0: no answer expected before the time-out
        QTest::addColumn<QString>("secret"); // must not reach any error text

        const QByteArray ok = "com.example.verta://login-callback/?code=ok";
        QTest::newRow("link of the scheme") << frame('L', ok) << 'Y' << QString();
        QTest::newRow("another scheme") << frame('L', "https://evil.example/?code=s3cr3t") << 'N'
                                        << QStringLiteral("s3cr3t");
        QTest::newRow("file url") << frame('L', "file:///etc/passwd") << 'N' << QStringLiteral("passwd");
        QTest::newRow("not a url") << frame('L', "com.example.verta://bad host/?code=s3cr3t") << 'N'
                                   << QStringLiteral("s3cr3t");
        // Announces 1,073,741,824 bytes but sends only the nine of the header, so a receiver must
        // not set memory aside on the strength of the size field.
        QTest::newRow("oversize, told in the header") << frame('L', QByteArray(), 1u << 30) << 'N' << QString();
        QTest::newRow("oversize, sent") << frame('L',
                                                 "com.example.verta://login-callback/?code=" + QByteArray(9000, 'a'))
                                        << 'N' << QString();
        QTest::newRow("empty link") << frame('L', QByteArray()) << 'N' << QString();
        QTest::newRow("invalid utf-8") << frame('L', "com.example.verta://x/?a=\xff\xfe") << 'N' << QString();
        QTest::newRow("wrong magic") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 'N' << QString();
        QTest::newRow("unknown kind") << frame('X', ok) << 'N' << QString();
        QTest::newRow("come-forward with payload") << frame('A', "com.example.verta://x") << 'N' << QString();
        // The size field says 43 while 47 bytes follow it. The link itself is good, yet the whole
        // message is refused and the link is not delivered.
        QTest::newRow("bytes after the message") << (frame('L', ok) + "junk") << 'N' << QString();
        // Twelve bytes are the nine of the header and the first three of the payload, so the rest
        // of the announced 43 never comes.
        QTest::newRow("incomplete") << frame('L', ok).left(12) << 'N' << QString();
    }

    void refusesForeignMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(char, answer);
        QFETCH(QString, secret);
        // Created before the instance, so it outlives it and covers its whole run.
        verta::testing::LogCapture log;
        RunningInstance first(m_serverName);
        QCOMPARE(first.guard.handOverOrListen({QStringLiteral("verta")}), std::nullopt);

        // Waits past the guard's own message time-out, because an incomplete message may be
        // refused only once that has run out.
        const QByteArray got = sendRaw(message, SingleInstanceGuard::messageTimeoutMs + 2000);
        // The answer has to be exactly one byte, so a second answer byte or the text for a failed
        // connection does not pass.
        QCOMPARE(got, QByteArray(1, answer));
        if (answer == 'Y') {
            QTRY_COMPARE(first.links.count(), 1);
            QTRY_COMPARE(first.activations.count(), 1);
            QCOMPARE(first.errors.count(), 0);
            return;
        }
        QTRY_COMPARE(first.errors.count(), 1);
        QCOMPARE(first.links.count(), 0);
        QCOMPARE(first.activations.count(), 0);
        QVERIFY(
            first.errors.at(0).at(0).toString().startsWith(QStringLiteral("refused a message from another process")));
        if (!secret.isEmpty()) {
            // Text from a refused message may hold a login code, so it must show up neither in the
            // error nor in any captured log line.
            QVERIFY(!first.errors.at(0).at(0).toString().contains(secret));
            for (const QString &line : log.lines())
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        // The instance goes on taking hand-overs.
        QCOMPARE(sendRaw(frame('A', QByteArray())), QByteArray("Y"));
        // The count was still 0 after the refused message, so this one activation comes from the
        // second hand-over.
        QTRY_COMPARE(first.activations.count(), 1);
    }

    void runningInstanceThatRefusesMakesSecondExitWithError()
    {
        // Whoever listens on the name and refuses: the second process does not take over and
        // reports the failure in its exit code.
        QLocalServer impostor;
        // Limits the socket to the current user; the helper runs as that user and can connect.
        impostor.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(impostor.listen(m_serverName));
        connect(&impostor, &QLocalServer::newConnection, this, [&impostor] {
            QLocalSocket *s = impostor.nextPendingConnection();
            // Refuses at the first bytes without looking at them. With the socket as context
            // object, the connection goes away together with it.
            connect(s, &QLocalSocket::readyRead, s, [s] {
                s->readAll();
                s->write("N");
                s->flush();
            });
        });
        Helper second({QStringLiteral("com.example.verta://login-callback/?code=1")});
        // The impostor answers from this thread, so the wait has to run the event loop.
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process.exitCode(), 1);
        // No ready line, so the helper did not begin to run as an instance of its own after being
        // refused.
        QVERIFY(second.lines().isEmpty());
    }
};

VERTA_TEST_CLASS(SingleInstanceTest)
#include "tst_single_instance.moc"
