#include "events_backend.h"
#include "connectivity_use.h"

#include "core/config/directus_config.h"
#include "core/network/connectivity_checks.h"

#include <QJsonDocument>

using namespace verta;
using namespace std::chrono_literals;

EventsBackEnd::EventsBackEnd(QObject *parent) : QObject(parent) {}

// start() hands out the address of m_connectivity, so it is withdrawn here while that member still
// exists.
EventsBackEnd::~EventsBackEnd()
{
    testing::useConnectivity(nullptr);
    m_settings.reset();
}

bool EventsBackEnd::start()
{
    m_server = new standin::StandinServer(this);
    if (!m_server->listen(0) || !m_dir.isValid())
        return false;
    // The slot has to run inside the signal's emission: a queued call would set the fault after
    // the request had been answered.
    connect(m_server, &standin::StandinServer::requestReceived, this, &EventsBackEnd::onRequest, Qt::DirectConnection);
    config::BuildSettings settings = config::BuildSettings::compiled();
    // The addresses are taken only after listen(0), which leaves the choice of the port to the
    // system.
    settings.directusUrl = m_server->directusUrl();
    settings.brakmoorWebBaseUrl = m_server->baseUrl();
    m_settings.emplace(settings);
    testing::useConnectivity(&m_connectivity);
    m_client = std::make_shared<network::DirectusClient>(config::DirectusConfig(settings.directusUrl),
                                                         network::DirectusTimeouts{kOrdinary, kQuick, kQuick});
    reset();
    return true;
}

// Replaces the store but keeps the client. A repository or cache obtained earlier still holds the
// old store, so obtain them, and seed the cache, after this call.
void EventsBackEnd::reset()
{
    m_server->reset();
    m_plans.clear();
    m_counts.clear();
    setOnline(true);
    // Shared by all instances in the process and never set back, so a store is not opened on a
    // file that an earlier reset() used.
    static int generation = 0;
    m_store =
        std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++generation)));
}

void EventsBackEnd::setOnline(bool online)
{
    m_connectivity.setReport(online ? network::ConnectivityReport{network::ConnectionKind::Wifi}
                                    : network::ConnectivityReport{network::ConnectionKind::None});
}

// Gives only the kind of answer; onRequest() adds the method, path and number of uses. "ok" and
// unknown names give a default Fault.
standin::Fault EventsBackEnd::faultFor(const QString &plan)
{
    standin::Fault f;
    if (plan == QLatin1String("500")) {
        f.status = 500;
    } else if (plan == QLatin1String("hang")) {
        f.hang = true;
    } else if (plan == QLatin1String("slow")) {
        f.delay = 800ms;
    } else if (plan == QLatin1String("malformed")) {
        f.malformedJson = true;
    } else if (plan == QLatin1String("notList")) {
        f.status = 200;
        f.body = QByteArrayLiteral(R"({"data": {"id": 1, "title": "not a list"}})");
    } else if (plan == QLatin1String("forbidden")) {
        f.status = 403;
        f.body = QByteArrayLiteral(
            R"({"errors": [{"message": "You don't have permission to access this.", "extensions": {"code": "FORBIDDEN"}}]})");
    } else if (plan == QLatin1String("noData")) {
        f.status = 200;
        f.body = QByteArrayLiteral(R"({"errors": []})");
    } else if (plan == QLatin1String("badRows")) {
        f.status = 200;
        // Eight elements: three objects without a usable id, three values that are not objects,
        // and two rows that have an id (501 and 502.0) but odd or mistyped fields.
        f.body = QByteArrayLiteral(
            R"({"data": [{"title": "no id", "date_from": "2026-01-01"},
                         {"id": "", "title": "empty id"},
                         {"id": null, "title": "null id"},
                         7, "text", null,
                         {"id": 501, "title": 42, "date_from": "not a date", "date_to": 20260101,
                          "is_featured": "yes", "registration_open": "true", "gallery": "abc",
                          "notification_emails": {"a": 1}, "translations": {"languages_code": "ru"}},
                         {"id": 502.0, "title": "Дата с пробелом", "date_from": " 2026-02-01 ",
                          "logo": {"id": null}, "translations": [null, 3, {"languages_code": "ru", "title": 5}]}]})");
    }
    return f;
}

void EventsBackEnd::planPass(const QString &pathPrefix, int n, const QString &plan)
{
    m_plans.append(Plan{pathPrefix, n, plan});
}

// "ok" adds no plan but keeps its place: {"ok", "500"} leaves the first GET alone and fails the
// second. Item reads start with the same path, so they count as passes too.
void EventsBackEnd::planListPasses(const QStringList &plans)
{
    for (qsizetype i = 0; i < plans.size(); ++i)
        if (plans.at(i) != QLatin1String("ok"))
            planPass(QStringLiteral("/directus/items/events"), int(i) + 1, plans.at(i));
}

void EventsBackEnd::onRequest(const standin::RecordedRequest &request)
{
    // The HEAD sent before the reads must not use up a pass number.
    if (request.method != "GET")
        return;
    const QString path = request.decodedPath();
    QSet<QString> counted;
    for (const Plan &plan : std::as_const(m_plans)) {
        if (!path.startsWith(plan.prefix))
            continue;
        // Several plans can share a prefix, yet one request may raise its count only once. With
        // plans for passes 1 and 2, the first GET counts to 1 and meets only the first plan;
        // without the set it would reach 2 within the same loop and meet both.
        if (!counted.contains(plan.prefix)) {
            counted.insert(plan.prefix);
            ++m_counts[plan.prefix];
        }
        if (m_counts.value(plan.prefix) == plan.n) {
            // Set while the server is still deciding how to answer this very request.
            standin::Fault f = faultFor(plan.plan);
            // Limited to this path and a single use, so the fault does not reach the next read.
            f.method = "GET";
            f.pathPrefix = path;
            f.times = 1;
            m_server->setFault(f);
        }
    }
}

// Queries are compared as ordered lists of pairs, so the same parameters in another order also
// show up raw. Requests that are neither the HEAD nor an event read appear as method and path.
QStringList EventsBackEnd::requestLog() const
{
    using Items = QList<QPair<QString, QString>>;
    const QString deepKey = events::EventsRepository::kTranslationFilterKey;
    const Items fullList{{"sort", "date_from"}, {"fields", events::EventsRepository::kFullFields}, {deepKey, "ru"}};
    const Items plainList{{"sort", "date_from"}, {"fields", events::EventsRepository::kPlainFields}};
    const Items fullItem{{"fields", events::EventsRepository::kFullFields}, {deepKey, "ru"}};
    const Items plainItem{{"fields", events::EventsRepository::kPlainFields}};
    const Items starItem{{"fields", events::EventsRepository::kAllFields}};

    QStringList out;
    for (const standin::RecordedRequest &r : m_server->requests()) {
        const QStringList segments = r.segments();
        const Items query = r.queryItems();
        if (r.method == "HEAD" && r.decodedPath() == QLatin1String("/directus")) {
            out.append(QStringLiteral("HEAD"));
        } else if (r.method == "GET" && segments == QStringList{"directus", "items", "events"}) {
            out.append(query == fullList    ? QStringLiteral("list:full")
                       : query == plainList ? QStringLiteral("list:plain")
                                            : QStringLiteral("list:?") + r.rawQuery);
        } else if (r.method == "GET" && segments.size() == 4
                   && segments.mid(0, 3) == QStringList{"directus", "items", "events"}) {
            const QString kind = query == fullItem    ? QStringLiteral("full")
                                 : query == plainItem ? QStringLiteral("plain")
                                 : query == starItem  ? QStringLiteral("*")
                                                      : QStringLiteral("?") + r.rawQuery;
            out.append(QStringLiteral("item:") + segments.at(3) + QLatin1Char(':') + kind);
        } else {
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.decodedPath());
        }
    }
    return out;
}

QStringList EventsBackEnd::cachedIds() const
{
    QStringList ids;
    // An empty result can mean no stored list or a stored list without rows.
    const auto rows = cache().loadEventsJson();
    if (!rows)
        return ids;
    for (const QJsonObject &row : *rows)
        ids.append(cache::DirectusListCache::rowId(row));
    return ids;
}

// Writes straight to the cache's key in the current store, replacing the list held there.
void EventsBackEnd::seedCache(const QJsonArray &rows)
{
    m_store->setString(cache::DirectusListCache::kEventsKey,
                       QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

QStringList eventIds(const QList<events::DirectusEvent> &events)
{
    QStringList ids;
    for (const events::DirectusEvent &e : events)
        ids.append(e.id);
    return ids;
}
