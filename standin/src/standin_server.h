#pragma once

#include "standin_module.h"
#include "standin_types.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace standin {

class DirectusModule;
class HttpFront;

// The stand-in back end: one HTTP server on loopback that speaks, through its modules, the
// protocols the application uses, with in-memory state seeded from the demo data. It records
// every request and plays scripted faults (status, delay, hang, malformed JSON, stalled or
// dripping bodies). Tests embed it on a free port; the verta-standin program runs it alone.
//
// Mounted now: the content server under "/directus", the hosted back end's gateway under
// "/supabase" (health and REST root), the control API under "/__standin". Further services mount
// their own modules with addModule().
class StandinServer : public QObject {
    Q_OBJECT
public:
    // `demoDir` is the folder of the demo data; empty: the project's standin/demo.
    explicit StandinServer(QObject *parent = nullptr, QString demoDir = {});
    ~StandinServer() override;

    // Listens on loopback; port 0 picks a free port. Returns the port, or 0 on failure.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }

    QString baseUrl() const;     // "http://127.0.0.1:<port>"
    QString directusUrl() const; // baseUrl() + "/directus"
    QString supabaseUrl() const; // baseUrl() + "/supabase"
    QString demoDir() const { return m_demoDir; }

    // Modules: the server takes ownership. A module mounted deeper than another receives the
    // requests below its own mount.
    void addModule(std::unique_ptr<Module> module);
    Module *moduleAt(const QString &mountPath) const;
    DirectusModule *directus() const { return m_directus; }

    // Faults (see Fault). Returns the fault's id.
    QString setFault(Fault fault);
    bool removeFault(const QString &id);
    void clearFaults();
    QList<Fault> faults() const { return m_faults; }

    // Every request received (but those of the control API), oldest first.
    QList<RecordedRequest> requests() const { return m_requests; }
    // Those whose method matches (empty: any) and whose decoded path starts with `pathPrefix`.
    QList<RecordedRequest> requests(const QByteArray &method, const QString &pathPrefix) const;
    void clearRequests();

    // Content-server rows: replaces the collection (created when new). `extraFields` adds
    // columns to the collection's schema beyond the keys its rows hold.
    void setCollection(const QString &name, const QJsonArray &rows, const QStringList &extraFields = {});
    QJsonArray collection(const QString &name) const;

    // Faults and requests dropped, the connections of hanging requests closed, every module back
    // to its demo data.
    void reset();
    // Closes the connections of the requests a hang fault left unanswered, as a server going away
    // would: their clients see the connection end.
    void releaseHungRequests();

    // Logs one line per request on verta.standin ("GET /path -> 200").
    void setLogRequests(bool on) { m_log = on; }

Q_SIGNALS:
    void requestReceived(const standin::RecordedRequest &request);

private:
    friend class HttpFront;
    friend class ControlApi;
    void onRequest(IncomingRequest request, class QTcpSocket *socket, bool keepAlive);
    void onWebSocket();
    Module *route(const QStringList &segments, QStringList *rest) const;
    void log(const IncomingRequest &request, const QString &outcome) const;

    HttpFront *m_front = nullptr;
    std::vector<std::unique_ptr<Module>> m_modules;
    DirectusModule *m_directus = nullptr;
    QList<Fault> m_faults;
    QList<RecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_hung;
    QString m_demoDir;
    quint16 m_port = 0;
    int m_nextFaultId = 1;
    bool m_log = false;
};

} // namespace standin
