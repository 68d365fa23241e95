/*
 * Lets the first process of a user listen on a local socket and later ones pass their launch link
 * to it. startSingleInstance() picks the per-user name and calls handOverOrListen(), which,
 * normally under a lock file, either connects and sends one framed message or becomes the
 * listener. The sending side blocks with timeouts, while the listening side runs from the event
 * loop: acceptConnections() wires each socket to readMessage(), which waits for a whole message
 * and ends in answer(). A property on the socket records that it was answered, so a connection
 * gets one reply. Accepted links go to the DeepLinkSource, and accepted messages of both kinds
 * emit activationRequested().
 */
#include "platform/deeplink/single_instance_guard.h"

#include "platform/deeplink/deep_link_source.h"
#include "platform/log/platform_logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace verta::deeplink {

namespace {

const QByteArray frameMagic = QByteArrayLiteral("VRT1");
constexpr qsizetype headerSize = 9; // magic, kind, 32-bit size
constexpr char kindLink = 'L';
constexpr char kindActivate = 'A';
constexpr char answerTaken = 'Y';
constexpr char answerRefused = 'N';
// Set on a socket by answer(); readMessage() and the timeout test it so as not to answer a second
// time.
constexpr const char answeredProperty[] = "verta_answered";

// Keeps ASCII letters, digits, '.', '-' and '_', so no path separator gets into the socket or pipe
// name: "a/b" becomes "ab". When nothing is left the name is "app".
QString sanitizedAppId(const QString &appId)
{
    QString out;
    for (const QChar c : appId) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'
            || c == u'_')
            out.append(c);
    }
    return out.isEmpty() ? QStringLiteral("app") : out;
}

#ifdef Q_OS_UNIX
// A directory that only this user can enter: owned by the user, no rights for group or others.
bool isPrivateDirectory(const QString &path)
{
    // lstat() does not follow a symbolic link, so a link to a directory fails the S_ISDIR test
    // below.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Mode 0700 passes; 0750 does not, since the group could enter.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
#endif

QString lockPathFor(const QString &serverName)
{
#ifdef Q_OS_UNIX
    // The server name is a full path here, so the lock lies beside the socket in the same private
    // directory. Elsewhere the name is no path and the lock goes to the temporary directory.
    return serverName + QStringLiteral(".lock");
#else
    return QDir::temp().filePath(serverName + QStringLiteral(".lock"));
#endif
}

// A link of 300 bytes gives the magic, 'L', the size bytes 00 00 01 2C and the link, 309 bytes in
// all.
QByteArray frame(char kind, const QByteArray &payload)
{
    QByteArray out = frameMagic;
    out.append(kind);
    char size[4];
    qToBigEndian<quint32>(quint32(payload.size()), size);
    out.append(size, 4);
    out.append(payload);
    return out;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString serverName, DeepLinkSource *source, QObject *parent)
    : QObject(parent), m_serverName(std::move(serverName)), m_source(source)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close(); // removes the socket file on Unix
}

QString SingleInstanceGuard::defaultServerName(const QString &appId)
{
    const QString id = sanitizedAppId(appId);
#ifdef Q_OS_UNIX
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && isPrivateDirectory(runtimeDir))
        return runtimeDir + QLatin1Char('/') + id + QStringLiteral(".instance");
    // The shared temporary directory: a directory of our own in it, so nobody else can put a
    // socket where we look for the running instance.
    const QString dir = QDir::tempPath() + QLatin1Char('/') + id + QLatin1Char('-') + QString::number(::getuid());
    ::mkdir(QFile::encodeName(dir).constData(), S_IRWXU);
    // The result of mkdir() is not looked at, since the directory usually exists from an earlier
    // run. This check decides instead, and also turns down a directory that someone else made
    // under that name. The empty name makes handOverOrListen() go on without a socket.
    if (!isPrivateDirectory(dir))
        return QString();
    return dir + QLatin1Char('/') + id + QStringLiteral(".instance");
#else
    const QString user = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
    // The hash turns a user name with a backslash or non-ASCII letters into 16 hex digits that can
    // stand in a pipe name. The same user gets the same name in each process, which is how they
    // find each other.
    const QByteArray digest = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return id + QLatin1Char('-') + QString::fromLatin1(digest);
#endif
}

bool SingleInstanceGuard::isListening() const
{
    return m_server && m_server->isListening();
}

std::optional<int> SingleInstanceGuard::handOverOrListen(const QStringList &arguments)
{
    if (isListening())
        return std::nullopt;
    if (m_serverName.isEmpty() || !m_source) {
        qCWarning(lcDeeplink).noquote() << QStringLiteral(
            "no private place for the instance socket; running without a single instance");
        return std::nullopt;
    }
    // Two processes started at once: the lock lets one of them decide and listen first.
    QLockFile lock(lockPathFor(m_serverName));
    // 7 seconds in all. A holder of the lock may spend 1 second connecting and 5 waiting for an
    // answer, so a process waiting here outlasts it. The lock is released when this method
    // returns, after the hand-over or after listen().
    const bool locked = lock.tryLock(answerTimeoutMs + 2000);
    if (!locked)
        qCWarning(lcDeeplink).noquote() << QStringLiteral(
            "could not lock the instance socket; trying without the lock");

    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (socket.waitForConnected(1000))
        return sendToRunning(socket, arguments);

    // Only with the lock held: without it, another process may have started to listen just now,
    // and removing the name would cut it off.
    if (locked) {
        // Nobody answers on the name: whatever is left there is from an instance that crashed.
        QLocalServer::removeServer(m_serverName);
    }
    // A failure is logged but does not stop the program: it goes on as the running instance, with
    // isListening() false.
    if (!listen())
        qCWarning(lcDeeplink).noquote() << QStringLiteral("cannot listen for other instances: ")
                                               + (m_server ? m_server->errorString() : QString());
    return std::nullopt;
}

std::optional<int> SingleInstanceGuard::sendToRunning(QLocalSocket &socket, const QStringList &arguments)
{
    // handOverOrListen() has already made sure that m_source is set.
    const std::optional<QUrl> link = DeepLinkSource::linkFromArguments(arguments, m_source->scheme());
    const QByteArray message = link ? frame(kindLink, link->toEncoded()) : frame(kindActivate, QByteArray());
    socket.write(message);
    socket.flush();

    QElapsedTimer elapsed;
    elapsed.start();
    // The time left shrinks with each round: after 2000 ms the next wait is at most 3000 ms. The
    // loop also ends when the wait fails, for example because the other side closed the
    // connection.
    while (socket.bytesAvailable() < 1 && elapsed.elapsed() < answerTimeoutMs) {
        if (!socket.waitForReadyRead(int(answerTimeoutMs - elapsed.elapsed())))
            break;
    }
    char reply = 0;
    // No answer counts as a failed hand-over, so this process exits with 1 and does not start as a
    // second instance.
    if (socket.bytesAvailable() < 1 || !socket.getChar(&reply)) {
        qCInfo(lcDeeplink).noquote() << QStringLiteral("the running instance did not answer");
        return 1;
    }
    socket.disconnectFromServer();
    if (reply != answerTaken) {
        qCWarning(lcDeeplink).noquote() << QStringLiteral("the running instance refused the hand-over");
        return 1;
    }
    qCInfo(lcDeeplink).noquote() << (link ? QStringLiteral("the link went to the running instance")
                                          : QStringLiteral("the running instance was asked to come forward"));
    return 0;
}

bool SingleInstanceGuard::listen()
{
    // Created once and used again if listen() is called later. The access option has to be set
    // before listening starts to have an effect.
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect (socket file mode on Unix, the pipe's access list on Windows).
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    }
    return m_server->listen(m_serverName);
}

void SingleInstanceGuard::acceptConnections()
{
    // Several connections may be waiting by the time the signal is handled, so the queue is
    // emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Never more than one message's worth buffered from a connection.
        socket->setReadBufferSize(headerSize + maxLinkBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the timer does nothing once the socket has been
        // deleted.
        QTimer::singleShot(messageTimeoutMs, socket, [this, socket] {
            if (!socket->property(answeredProperty).toBool())
                answer(socket, false, QStringLiteral("the message did not arrive in time"));
        });
        // The message may have arrived before readyRead was connected, and then no further signal
        // would announce it.
        readMessage(socket);
    }
}

// Called for each arrival of data and starts from the beginning each time: nothing is taken from
// the socket until the message is complete, and an incomplete one just returns to wait for more or
// for the timeout.
void SingleInstanceGuard::readMessage(QLocalSocket *socket)
{
    // Whatever still arrives after the answer is read and dropped.
    if (socket->property(answeredProperty).toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < headerSize)
        return;
    // peek() leaves the header in the buffer for the next call. The kind is at offset 4 and the
    // size at offsets 5 to 8.
    const QByteArray header = socket->peek(headerSize);
    const char kind = header.at(4);
    const quint32 size = qFromBigEndian<quint32>(header.constData() + 5);
    if (!header.startsWith(frameMagic) || (kind != kindLink && kind != kindActivate)) {
        answer(socket, false, QStringLiteral("not a hand-over message"));
        return;
    }
    if (kind == kindActivate) {
        // A request to come forward is the header alone, exactly 9 bytes.
        if (size != 0 || socket->bytesAvailable() > headerSize) {
            answer(socket, false, QStringLiteral("not a hand-over message"));
            return;
        }
        socket->read(headerSize);
        answer(socket, true, QString());
        Q_EMIT activationRequested();
        return;
    }
    // Checked before the size is used, so that a huge number is refused at once and not waited
    // for.
    if (size == 0 || size > quint32(maxLinkBytes)) {
        answer(socket, false, QStringLiteral("the link is empty or longer than %1 bytes").arg(maxLinkBytes));
        return;
    }
    const qsizetype total = headerSize + qsizetype(size);
    if (socket->bytesAvailable() < total)
        return;
    // Trailing bytes are noticed even behind the longest link: that message is 9 + 8192 = 8201
    // bytes and the read buffer holds one more.
    if (socket->bytesAvailable() > total) {
        answer(socket, false, QStringLiteral("not a hand-over message"));
        return;
    }
    const QByteArray payload = socket->read(total).mid(headerSize);
    // Stateless, so that a UTF-8 sequence cut off at the end counts as an error and is not kept
    // for a following call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(payload);
    const QUrl url(text, QUrl::StrictMode);
    // When the source is gone the scheme is empty, and isAcceptableLink() accepts nothing for an
    // empty scheme.
    if (decoder.hasError() || !DeepLinkSource::isAcceptableLink(url, m_source ? m_source->scheme() : QString())) {
        answer(socket, false,
               QStringLiteral("not a %1 link").arg(m_source ? m_source->scheme() : QStringLiteral("known")));
        return;
    }
    // Answered before the link is delivered, so the sending process does not wait for whatever the
    // listeners do with it.
    answer(socket, true, QString());
    if (m_source)
        m_source->deliver(url);
    Q_EMIT activationRequested();
}

void SingleInstanceGuard::answer(QLocalSocket *socket, bool accepted, const QString &refusal)
{
    // Marked first, so that nothing triggered by the calls below answers again.
    socket->setProperty(answeredProperty, true);
    socket->write(QByteArray(1, accepted ? answerTaken : answerRefused));
    socket->flush();
    // Bytes still waiting to be written are sent before the socket closes; its disconnected signal
    // then deletes it.
    socket->disconnectFromServer();
    if (!accepted) {
        // What was sent stays out of the log: it may carry a sign-in code.
        qCWarning(lcDeeplink).noquote() << QStringLiteral("refused a message from another process: ") + refusal;
        if (m_source)
            m_source->reportError(QStringLiteral("refused a message from another process: ") + refusal);
    }
}

InstanceStart startSingleInstance(const QStringList &arguments, DeepLinkSource &source)
{
    InstanceStart start;
    auto guard =
        std::make_unique<SingleInstanceGuard>(SingleInstanceGuard::defaultServerName(source.scheme()), &source);
    start.exitCode = guard->handOverOrListen(arguments);
    // Tests whether there is an exit code, not whether it is 0: a successful hand-over gives 0 and
    // still returns no guard. Without an exit code the guard is returned even if it could not
    // listen, which isListening() tells.
    if (!start.exitCode)
        start.guard = std::move(guard);
    return start;
}

} // namespace verta::deeplink
