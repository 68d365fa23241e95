#include "standin_server.h"
#include "chat_backend.h"

#include "calls_module.h"
#include "meetings_module.h"

#include "auth_module.h"
#include "control_api.h"
#include "directus_module.h"
#include "rest_module.h"
#include "storage_module.h"
#include "realtime_module.h"
#include "applications_module.h"
#include "feedback_module.h"
#include "ecosystem_admin_module.h"
#include "shop_module.h"
#include "release_module.h"
#include "author_module.h"
#include "site_api_module.h"
#include "supabase_gateway_module.h"
#include "standin_logging.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#ifndef VERTA_STANDIN_DEMO_DIR
#define VERTA_STANDIN_DEMO_DIR ""
#endif

namespace standin {

namespace {

// The names are upper case because requests() upper-cases its filter and compares it with them
// exactly.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: break;
    }
    return "UNKNOWN";
}

// A status missing from the list still gets a well-formed status line: 418 becomes "HTTP/1.1 418
// Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
    }
    return "Status";
}

// The status line and headers of an answer; Content-Length always names the whole body.
QByteArray head(const Answer &answer, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    bool hasType = false;
    // Content-Length and Connection from a module are dropped, since both are written below from
    // the real body size and the connection's state; sending them twice could contradict each
    // other.
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0
            || name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            hasType = true;
        out += name + ": " + value + "\r\n";
    }
    // A Content-Type among the answer's headers wins over its contentType field, so the header
    // goes out once.
    if (!hasType && !answer.contentType.isEmpty())
        out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += keepAlive ? QByteArrayLiteral("Connection: keep-alive\r\n") : QByteArrayLiteral("Connection: close\r\n");
    out += "\r\n";
    return out;
}

// Used when a fault sets a status but no body; the shape is an "errors" list holding one object
// with the message and the status.
QByteArray defaultFaultBody(int status)
{
    QJsonObject error{{QStringLiteral("message"), QStringLiteral("Scripted fault of the stand-in")},
                      {QStringLiteral("status"), status}};
    return Answer::json(QJsonObject{{QStringLiteral("errors"), QJsonArray{error}}}, status).body;
}

// Half of a JSON object or array lacks its closing bracket, so parsing fails: 100 bytes become 50.
// A body under 8 bytes is too short to cut tellingly (half of "1234" is still valid JSON), so a
// fixed, unfinished text replaces it.
QByteArray cutOffJson(const QByteArray &body)
{
    if (body.size() >= 8)
        return body.left(body.size() / 2);
    return QByteArrayLiteral("{\"data\": [{\"id\": 1, \"title\": \"обрыв");
}

} // namespace

// The Qt HTTP server underneath: it parses requests and hands them, with their connection, to
// the StandinServer, which writes the answer itself (at once, later, in pieces or never).
class HttpFront : public QAbstractHttpServer {
public:
    explicit HttpFront(StandinServer *owner) : QAbstractHttpServer(owner), m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Claimed without an answer: Qt then completes the WebSocket handshake itself and reports
        // newWebSocketConnection.
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        IncomingRequest in;
        in.method = methodName(request.method());
        // The path and query stay percent-encoded here; segments() and decodedPath() provide the
        // decoded forms, so an encoded slash can still be told from a separator when the path is
        // split.
        in.path = request.url().path(QUrl::FullyEncoded);
        if (in.path.isEmpty())
            in.path = QStringLiteral("/");
        in.rawQuery = request.url().query(QUrl::FullyEncoded);
        in.headers = request.headers();
        in.body = request.body();
        in.receivedAt = QDateTime::currentDateTimeUtc();
        // HTTP/1.1 connections persist unless the client asks for "close", hence the test for that
        // one word.
        const bool keepAlive = request.value("connection").compare("close", Qt::CaseInsensitive) != 0;
        // Returning true below tells Qt the request is taken, even when onRequest has not written
        // anything yet or never will.
        m_owner->onRequest(std::move(in), socket, keepAlive);
        return true;
    }

    // Qt calls this when handleRequest returns false. The zero Content-Length lets the client see
    // the end of the answer without the connection closing.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }

private:
    StandinServer *m_owner;
};

// Builds the full set of modules. Their order matters only between mounts of equal depth that
// match the same path, where route() keeps the earlier one.
StandinServer::StandinServer(QObject *parent, QString demoDir)
    : QObject(parent), m_front(new HttpFront(this)),
      m_demoDir(demoDir.isEmpty() ? QString::fromUtf8(VERTA_STANDIN_DEMO_DIR) : std::move(demoDir))
{
    connect(m_front, &QAbstractHttpServer::newWebSocketConnection, this, &StandinServer::onWebSocket);
    auto directus = std::make_unique<DirectusModule>(m_demoDir + QStringLiteral("/directus"));
    // The raw pointer is taken before ownership moves into m_modules; setCollection() and
    // collection() use it, so this module must stay in the list as long as the server lives.
    m_directus = directus.get();
    addModule(std::move(directus));
    addModule(std::make_unique<SupabaseGatewayModule>());
    addModule(std::make_unique<AuthModule>(m_demoDir + QStringLiteral("/users.json")));
    auto rest = std::make_unique<RestModule>(m_demoDir + QStringLiteral("/tables"));
    // The chat back end and the admin policies are installed while the module is still held here
    // by its concrete type; after addModule the server knows it only as a Module.
    installChatBackend(*rest);
    installAdminPolicies(*rest);
    addModule(std::move(rest));
    addModule(std::make_unique<StorageModule>());
    addModule(std::make_unique<RealtimeModule>());
    addModule(std::make_unique<SiteApiModule>(m_demoDir + QStringLiteral("/site_api")));
    // Both release modules hold the same shelf, so the API mount and the download mount work on
    // one set of data.
    auto shelf = std::make_shared<ReleaseShelf>();
    addModule(std::make_unique<ReleaseModule>(ReleaseModule::kApiMount, shelf));
    addModule(std::make_unique<ReleaseModule>(ReleaseModule::kDownloadMount, shelf));
    addModule(std::make_unique<ShopModule>(m_demoDir + QStringLiteral("/site_api")));
    addModule(std::make_unique<FeedbackModule>(m_demoDir + QStringLiteral("/site_api")));
    addModule(std::make_unique<ApplicationsModule>(m_demoDir + QStringLiteral("/site_api")));
    addModule(std::make_unique<ChatServiceModule>());
    addModule(std::make_unique<CallsModule>());
    addModule(std::make_unique<MeetingsModule>());
    addModule(std::make_unique<AuthorModule>(m_demoDir + QStringLiteral("/site_api")));
    addModule(std::make_unique<EcosystemAdminModule>());
    addModule(std::make_unique<AdminFeedbackModule>());
}

StandinServer::~StandinServer() = default;

// Port 0 lets the system choose a free one. The port really bound is kept for baseUrl(), so the
// URLs are meaningful only after this has succeeded; Qt returns 0 on failure.
quint16 StandinServer::listen(quint16 port)
{
    m_port = m_front->listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString StandinServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString StandinServer::directusUrl() const
{
    return baseUrl() + QStringLiteral("/directus");
}

QString StandinServer::supabaseUrl() const
{
    return baseUrl() + QStringLiteral("/supabase");
}

// The back pointer is set before the module joins the list, so server() works by the time a
// request can reach it.
void StandinServer::addModule(std::unique_ptr<Module> module)
{
    module->m_server = this;
    m_modules.push_back(std::move(module));
}

// Mounts are compared by segments, so "/directus" and "directus/" find the same module. The match
// must be exact, unlike in route().
Module *StandinServer::moduleAt(const QString &mountPath) const
{
    const QStringList wanted = mountPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const auto &m : m_modules)
        if (m->mountPath().split(QLatin1Char('/'), Qt::SkipEmptyParts) == wanted)
            return m.get();
    return nullptr;
}

// The longest mount whose segments all begin the path wins. With mounts "/api" and
// "/api/calls/v1", the path /api/calls/v1/rooms goes to the second with "rooms" left over, while
// /api/public/stats goes to the first with "public" and "stats".
Module *StandinServer::route(const QStringList &segments, QStringList *rest) const
{
    Module *best = nullptr;
    // Starts below zero so that a module mounted at "/", whose depth is 0, can still be chosen
    // when nothing deeper matches.
    qsizetype bestDepth = -1;
    for (const auto &m : m_modules) {
        const QStringList mount = m->mountPath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Skips mounts longer than the path, which also keeps the at(i) calls below in range, and
        // those no deeper than the best so far.
        if (mount.size() > segments.size() || mount.size() <= bestDepth)
            continue;
        bool prefix = true;
        for (qsizetype i = 0; i < mount.size() && prefix; ++i)
            prefix = mount.at(i) == segments.at(i);
        if (prefix) {
            best = m.get();
            bestDepth = mount.size();
        }
    }
    if (best && rest)
        *rest = segments.mid(bestDepth);
    return best;
}

// Any id the caller filled in is replaced. The counter is not set back by clearFaults() or
// reset(), so an old id never names a newer fault.
QString StandinServer::setFault(Fault fault)
{
    fault.id = QString::number(m_nextFaultId++);
    m_faults.append(fault);
    return fault.id;
}

bool StandinServer::removeFault(const QString &id)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (m_faults.at(i).id == id) {
            m_faults.removeAt(i);
            return true;
        }
    }
    return false;
}

void StandinServer::clearFaults()
{
    m_faults.clear();
}

// An empty method matches all of them. The prefix is compared as plain text, not by segments, so
// "/api" also finds "/apix".
QList<RecordedRequest> StandinServer::requests(const QByteArray &method, const QString &pathPrefix) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests)
        if ((method.isEmpty() || r.method == method.toUpper()) && r.decodedPath().startsWith(pathPrefix))
            out.append(r);
    return out;
}

void StandinServer::clearRequests()
{
    m_requests.clear();
}

void StandinServer::setCollection(const QString &name, const QJsonArray &rows, const QStringList &extraFields)
{
    m_directus->setCollection(name, rows, extraFields);
}

QJsonArray StandinServer::collection(const QString &name) const
{
    return m_directus->collection(name);
}

void StandinServer::releaseHungRequests()
{
    // The exchange empties m_hung before the first abort, so code that runs because of an abort
    // does not touch the list being walked. Sockets that closed in the meantime have become null
    // and are skipped.
    for (const QPointer<QTcpSocket> &socket : std::exchange(m_hung, {}))
        if (socket)
            socket->abort();
}

// Hung requests are dropped first, then the faults and the record, then each module returns to its
// seeded state. Answers already waiting on a delay or drip timer carry their own copies and are
// still sent.
void StandinServer::reset()
{
    releaseHungRequests();
    m_faults.clear();
    m_requests.clear();
    for (const auto &m : m_modules)
        m->reset();
}

void StandinServer::log(const IncomingRequest &request, const QString &outcome) const
{
    if (!m_log)
        return;
    QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (!request.rawQuery.isEmpty())
        line += QLatin1Char('?') + request.rawQuery;
    qCInfo(lcStandin).noquote() << line + QStringLiteral(" -> ") + outcome;
}

void StandinServer::onRequest(IncomingRequest request, QTcpSocket *rawSocket, bool keepAlive)
{
    // The client may disconnect before a delayed answer is due; QPointer then turns null, and
    // every later write checks it.
    QPointer<QTcpSocket> socket(rawSocket);
    const bool headOnly = request.method == "HEAD";
    const QStringList segments = request.segments();

    // Sends a whole answer at once. For HEAD the body is left out while Content-Length still names
    // its size. disconnectFromHost sends what is still buffered before it closes.
    auto writeNow = [socket, headOnly, keepAlive](const Answer &answer) {
        if (!socket)
            return;
        QByteArray bytes = head(answer, keepAlive);
        if (!headOnly)
            bytes += answer.body;
        socket->write(bytes);
        if (!keepAlive)
            socket->disconnectFromHost();
    };

    // The control API: neither recorded nor subject to faults.
    if (!segments.isEmpty() && segments.first() == QLatin1String("__standin")) {
        // The segments after "__standin" go to the control API. Returning here keeps control calls
        // out of requests() and lets them work even when a fault matches every path.
        writeNow(ControlApi::handle(*this, request, segments.mid(1)));
        return;
    }

    m_requests.append(request);
    // Bounds the memory of a long run: the 20001st request pushes out the oldest one.
    if (m_requests.size() > 20000)
        m_requests.removeFirst();
    // Emitted before the faults are searched, so a directly connected slot that sets a fault can
    // still affect this very request.
    Q_EMIT requestReceived(request);

    std::optional<Fault> fault;
    const QString decodedPath = request.decodedPath();
    // The first matching fault in the order they were set applies, alone; later matches wait until
    // it is used up or removed.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (!m_faults.at(i).matches(request.method, decodedPath))
            continue;
        fault = m_faults.at(i);
        // Counts down only when times is above zero: with 2, the second match removes the fault,
        // while 0 keeps it until it is cleared. The copy taken above stays usable after the
        // removal.
        if (m_faults[i].times > 0 && --m_faults[i].times == 0)
            m_faults.removeAt(i);
        break;
    }

    // A hanging request never reaches a module. Its socket is kept so that releaseHungRequests()
    // can abort it later.
    if (fault && fault->hang) {
        log(request, QStringLiteral("(hangs)"));
        m_hung.append(socket);
        return;
    }

    Answer answer;
    // A fault with a status stands in for the module, which is not called, so a failed POST
    // changes nothing. Any other fault lets the module do its work first and only alters how the
    // answer is delivered.
    if (fault && fault->status > 0) {
        answer.status = fault->status;
        answer.body = fault->body.value_or(defaultFaultBody(fault->status));
        answer.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    } else {
        QStringList rest;
        Module *module = route(segments, &rest);
        std::optional<Answer> given = module ? module->handle(request, rest) : std::nullopt;
        if (given) {
            answer = std::move(*given);
        } else {
            // Serves both for a path no module is mounted at and for a module that returned no
            // answer.
            answer = Answer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not_found")},
                                              {QStringLiteral("path"), request.decodedPath()}},
                                  404);
        }
    }
    // Applied after the answer is chosen, so it cuts a module's body and a fault's own body alike.
    // Content-Length is computed later, from the shortened body, so the HTTP message itself stays
    // complete.
    if (fault && fault->malformedJson) {
        answer.body = cutOffJson(answer.body);
        answer.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    }

    QString outcome = QString::number(answer.status);
    if (fault)
        outcome += QStringLiteral(" (fault %1)").arg(fault->id);
    log(request, outcome);

    if (!fault) {
        writeNow(answer);
        return;
    }

    const Fault plan = *fault;
    // Everything is captured by value because this may run from a timer, long after onRequest has
    // returned and the fault has left the list.
    auto deliver = [this, socket, headOnly, keepAlive, answer, plan, writeNow] {
        if (!socket)
            return;
        // The headers announce the full length but only half the body follows, leaving the client
        // waiting: 10 of 20 bytes, for example. This check comes before the drip, so a fault with
        // both set stalls.
        if (plan.stallAfterHeaders) {
            socket->write(head(answer, keepAlive)
                          + (headOnly ? QByteArray() : answer.body.left(answer.body.size() / 2)));
            return; // the rest never comes; the connection stays open
        }
        if (plan.dripInterval.count() > 0 && !headOnly && !answer.body.isEmpty()) {
            socket->write(head(answer, keepAlive));
            const int pieces = qMax(1, plan.dripPieces);
            // Rounds up so that the pieces cover the whole body: 10 bytes in 4 pieces gives a size
            // of 3, sent as 3, 3, 3 and 1. With more pieces than bytes, the last ones are empty.
            const qsizetype size = (answer.body.size() + pieces - 1) / pieces;
            for (int i = 0; i < pieces; ++i) {
                const QByteArray piece = answer.body.mid(i * size, size);
                const bool last = i == pieces - 1;
                // Piece i is due after i + 1 intervals: at 100 ms, four pieces go out at 100, 200,
                // 300 and 400 ms. Using the server as context drops the pending pieces if it is
                // destroyed.
                QTimer::singleShot(plan.dripInterval * (i + 1), this, [socket, piece, last, keepAlive] {
                    if (!socket)
                        return;
                    socket->write(piece);
                    if (last && !keepAlive)
                        socket->disconnectFromHost();
                });
            }
            return;
        }
        writeNow(answer);
    };
    // Only the delivery waits. The module has already run, so its changes are visible to other
    // requests during the delay.
    if (plan.delay.count() > 0)
        QTimer::singleShot(plan.delay, this, deliver);
    else
        deliver();
}

void StandinServer::onWebSocket()
{
    // Drains the whole queue, since several connections may be waiting by the time the signal is
    // handled.
    while (m_front->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_front->nextPendingWebSocketConnection();
        if (!socket)
            continue;
        IncomingRequest upgrade;
        upgrade.method = "GET";
        upgrade.path = socket->requestUrl().path(QUrl::FullyEncoded);
        upgrade.rawQuery = socket->requestUrl().query(QUrl::FullyEncoded);
        upgrade.receivedAt = QDateTime::currentDateTimeUtc();
        // This record is built from the socket's URL, so Upgrade is its only header; the client's
        // other handshake headers are not in it.
        upgrade.headers.append({QByteArrayLiteral("Upgrade"), QByteArrayLiteral("websocket")});
        m_requests.append(upgrade);
        Q_EMIT requestReceived(upgrade);
        QStringList rest;
        Module *module = route(upgrade.segments(), &rest);
        log(upgrade, module ? QStringLiteral("websocket") : QStringLiteral("websocket refused"));
        // The module gets the raw pointer while unique_ptr still owns the socket. Only its true
        // answer passes ownership on, and release() then prevents a second deletion.
        if (module && module->acceptWebSocket(socket.get(), rest)) {
            socket.release();
            continue;
        }
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such endpoint"));
        // deleteLater instead of an immediate delete gives the close frame started above a chance
        // to go out once control returns to the event loop.
        socket.release()->deleteLater();
    }
}

} // namespace standin
