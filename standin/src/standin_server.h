#pragma once

#include <QObject>

class QHttpServer;

namespace standin {

class StandinServer : public QObject {
    Q_OBJECT
public:
    explicit StandinServer(QObject *parent = nullptr);
    ~StandinServer() override;

    // Listens on loopback; port 0 picks a free port. Returns the port, or 0 on failure.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }

private:
    QHttpServer *m_http = nullptr;
    quint16 m_port = 0;
};

} // namespace standin
