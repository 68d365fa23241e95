#include "standin_server.h"

#include <QHttpServer>
#include <QHostAddress>

namespace standin {

StandinServer::StandinServer(QObject *parent) : QObject(parent), m_http(new QHttpServer(this))
{
    m_http->route("/", [] { return QString(); });
}

StandinServer::~StandinServer() = default;

quint16 StandinServer::listen(quint16 port)
{
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    return m_port;
}

} // namespace standin
