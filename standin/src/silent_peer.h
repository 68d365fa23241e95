#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace standin {

// A loopback endpoint that stalls a client before any HTTP is spoken, for time-out tests:
//  - NeverAccept: the listen queue is kept full, so a client's connection attempt is never
//    completed (a connect time-out);
//  - NeverRead: connections are accepted but nothing is ever read, so a large request body
//    stops uploading once the socket buffers are full (a send time-out).
class SilentPeer : public QObject {
    Q_OBJECT
public:
    enum class Mode { NeverAccept, NeverRead };

    explicit SilentPeer(Mode mode, QObject *parent = nullptr);
    ~SilentPeer() override;

    // Listens on loopback at a free port; returns it, or 0 on failure.
    quint16 listen();
    QString baseUrl() const;
    int acceptedConnections() const { return int(m_accepted.size()); }

private:
    Mode m_mode;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_filler = nullptr;
    QList<QPointer<QTcpSocket>> m_accepted;
    quint16 m_port = 0;
};

} // namespace standin
