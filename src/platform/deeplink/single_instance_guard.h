#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace verta::deeplink {

class DeepLinkSource;

// One running instance per user. The first process listens on a local socket of the user; a
// later one hands its launch link (or, without one, a request to come forward) to the first and
// exits. Links arriving this way go to the DeepLinkSource.
//
// Messages on the socket: the magic "VRT1", a kind byte ('L' a link, 'A' come forward), the
// payload size as a 32-bit big-endian number and the payload (the link, UTF-8, at most
// maxLinkBytes; nothing for 'A'). The answer is one byte: 'Y' taken, 'N' refused. A message that
// is malformed, too large, not a link of the source's scheme or not complete within a few
// seconds is refused; its content is never logged, executed or opened.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    // `serverName` as QLocalServer takes it (a full path on Unix); `source` receives the links
    // and gives the scheme; it must outlive the guard.
    SingleInstanceGuard(QString serverName, DeepLinkSource *source, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // The per-user server name of `appId`: on Unix a socket in $XDG_RUNTIME_DIR, or, without it,
    // in a directory of the user's own under the temporary directory; on Windows a pipe name
    // with the user in it. Empty when no private place can be had.
    static QString defaultServerName(const QString &appId);

    // When another instance listens: hands it the link found in `arguments` (the first being the
    // program) or asks it to come forward, and gives the exit code for this process (0 when the
    // other instance took the message). Otherwise starts listening, removing a server left
    // behind by a crashed instance, and gives none: this process is the running instance.
    std::optional<int> handOverOrListen(const QStringList &arguments);

    bool isListening() const;
    const QString &serverName() const { return m_serverName; }

    // Milliseconds a hand-over waits for the running instance's answer.
    static constexpr int answerTimeoutMs = 5000;
    // Milliseconds the running instance gives a connection to bring its whole message.
    static constexpr int messageTimeoutMs = 3000;

Q_SIGNALS:
    // Another process was started: the window should come forward.
    void activationRequested();

private:
    std::optional<int> sendToRunning(QLocalSocket &socket, const QStringList &arguments);
    bool listen();
    void acceptConnections();
    void readMessage(QLocalSocket *socket);
    void answer(QLocalSocket *socket, bool accepted, const QString &refusal);

    QString m_serverName;
    QPointer<DeepLinkSource> m_source;
    QLocalServer *m_server = nullptr;
};

// How the application's start went: another instance took over (exitCode, which the caller
// returns from main), or this process goes on as the running instance, with its guard listening
// (none when no private server name could be had).
struct InstanceStart {
    std::optional<int> exitCode;
    std::unique_ptr<SingleInstanceGuard> guard;
};

// The application's start with `source` and the per-user server of its scheme.
InstanceStart startSingleInstance(const QStringList &arguments, DeepLinkSource &source);

} // namespace verta::deeplink
