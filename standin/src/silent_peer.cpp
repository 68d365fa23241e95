#include "silent_peer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace standin {

SilentPeer::SilentPeer(Mode mode, QObject *parent) : QObject(parent), m_mode(mode), m_server(new QTcpServer(this)) {}

SilentPeer::~SilentPeer()
{
    for (const auto &s : m_accepted)
        if (s)
            s->abort();
}

quint16 SilentPeer::listen()
{
    if (m_mode == Mode::NeverAccept)
        m_server->setListenBacklogSize(0);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return 0;
    m_port = m_server->serverPort();
    if (m_mode == Mode::NeverAccept) {
        // Nothing is ever accepted; one finished handshake fills the queue of length zero, and
        // the kernel then leaves every further attempt unanswered.
        m_server->pauseAccepting();
        m_filler = new QTcpSocket(this);
        m_filler->connectToHost(QHostAddress::LocalHost, m_port);
        m_filler->waitForConnected(2000);
    } else {
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server->nextPendingConnection()) {
                s->setReadBufferSize(1); // Qt stops taking bytes from the kernel: the window closes
                s->setParent(this);
                m_accepted.append(s);
            }
        });
    }
    return m_port;
}

QString SilentPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace standin
