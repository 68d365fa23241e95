#include "news_fixture.h"
#include "connectivity_use.h"

#include "features/news/data/news_repository.h"

#include <QJsonDocument>
#include <QUrlQuery>

using namespace verta;

namespace newstest {

namespace {

using Query = QList<QPair<QString, QString>>;

// The names are paired with visibilityPasses() by position, so a change of its order or length has
// to be made in names too. consumed receives the number of leading entries the pass used up.
QString passName(const Query &items, qsizetype *consumed)
{
    const QList<network::DirectusQuery> &passes = news::NewsRepository::visibilityPasses();
    const char *const names[] = {"published", "any", "all"};
    // Longest first: the "all" pass has no entries and matches every query.
    for (qsizetype i = 0; i < passes.size(); ++i) {
        const Query &pass = passes.at(i);
        if (!pass.isEmpty() && items.mid(0, pass.size()) == pass) {
            *consumed = pass.size();
            return QLatin1String(names[i]);
        }
    }
    *consumed = 0;
    return QStringLiteral("all");
}

// An empty result means the query is no known list read, and describe then labels it unexpected.
// For filter[status][_eq]=published, filter[is_featured][_eq]=true, sort=-published_at, fields=*,
// limit=100 the head has two entries, the pass consumes one, and the label is "-published_at
// published featured".
QString describeList(const Query &items)
{
    if (items.size() < 3)
        return {};
    const Query tail = items.mid(items.size() - 3);
    if (tail.at(0).first != QLatin1String("sort")
        || tail.at(1) != qMakePair(QStringLiteral("fields"), QStringLiteral("*"))
        || tail.at(2) != qMakePair(QStringLiteral("limit"), QStringLiteral("100")))
        return {};
    const Query head = items.mid(0, items.size() - 3);
    qsizetype consumed = 0;
    const QString pass = passName(head, &consumed);
    QString label = tail.at(0).second + QLatin1Char(' ') + pass;
    for (qsizetype i = consumed; i < head.size(); ++i) {
        const auto &entry = head.at(i);
        if (entry == qMakePair(QStringLiteral("filter[is_featured][_eq]"), QStringLiteral("true")))
            label += QStringLiteral(" featured");
        else if (entry.first == QLatin1String("filter[events][_eq]"))
            label += QStringLiteral(" event=") + entry.second;
        else
            return {};
    }
    return label;
}

} // namespace

// An item's id comes from the last segment rather than the decoded path, so an id such as a/b
// stays whole.
QString describe(const standin::RecordedRequest &request)
{
    const QString path = request.decodedPath();
    const Query items = request.queryItems();
    QString label;
    if (request.method == "HEAD" && path == QLatin1String("/directus") && items.isEmpty())
        label = QStringLiteral("HEAD");
    else if (request.method == "GET" && path == QLatin1String("/directus/items/news"))
        label = describeList(items);
    else if (request.method == "GET" && path.startsWith(QLatin1String("/directus/items/news/"))
             && items == Query{{QStringLiteral("fields"), QStringLiteral("*")}})
        label = QStringLiteral("item ") + request.segments().last();
    else if (request.method == "GET" && path == QLatin1String("/supabase/rest/v1/profiles"))
        label = QStringLiteral("profiles ") + request.queryValue(QStringLiteral("id"));
    if (label.isEmpty())
        label = QStringLiteral("unexpected ") + QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path
                + QLatin1Char('?') + request.rawQuery;
    return label;
}

QStringList sequence(const standin::StandinServer &server)
{
    QStringList out;
    for (const standin::RecordedRequest &r : server.requests())
        out.append(describe(r));
    return out;
}

// Text that does not parse gives an empty array, not an error, so a typing slip in a test's JSON
// shows up only as missing rows.
QJsonArray rows(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList idsOf(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &v : rows)
        ids.append(cache::DirectusListCache::rowId(v.toObject()));
    return ids;
}

QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &r : rows)
        ids.append(cache::DirectusListCache::rowId(r));
    return ids;
}

FaultPlan::FaultPlan(standin::StandinServer &server, QObject *parent) : QObject(parent), m_server(server)
{
    connect(&server, &standin::StandinServer::requestReceived, this, &FaultPlan::onRequest);
}

FaultPlan &FaultPlan::on(const QString &label, standin::Fault fault, int occurrence)
{
    m_entries.append(Entry{label, std::move(fault), occurrence});
    return *this;
}

// An entry counts only requests with its own label, and a request that plays an entry is not
// counted by the entries after it. Two entries for one label with occurrence 1 therefore play on
// the first and second such request; with occurrences 1 and 2 they play on the first and third.
void FaultPlan::onRequest(const standin::RecordedRequest &request)
{
    const QString label = describe(request);
    for (Entry &e : m_entries) {
        if (e.label != label || ++e.seen != e.occurrence)
            continue;
        standin::Fault f = e.fault;
        f.method = request.method;
        f.pathPrefix = request.decodedPath();
        f.times = 1;
        m_server.setFault(f);
        ++m_played;
        return;
    }
}

standin::Fault status(int code, QByteArray body)
{
    standin::Fault f;
    f.status = code;
    if (!body.isEmpty())
        f.body = body;
    return f;
}

standin::Fault hang()
{
    standin::Fault f;
    f.hang = true;
    return f;
}

standin::Fault malformed()
{
    standin::Fault f;
    f.malformedJson = true;
    return f;
}

NewsEnvironment::NewsEnvironment(standin::StandinServer &server)
{
    server.reset();
    m_store = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")));
    testing::useConnectivity(&m_connectivity);
    m_client = std::make_shared<network::DirectusClient>(config::DirectusConfig(server.directusUrl()),
                                                         network::DirectusTimeouts{timeout(), timeout(), timeout()});
}

// m_connectivity is a member, so it has to be unregistered before it is destroyed.
NewsEnvironment::~NewsEnvironment()
{
    testing::useConnectivity(nullptr);
}

std::chrono::milliseconds NewsEnvironment::timeout()
{
    // Unset, non-numeric, zero and negative values all give 400.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VERTA_NEWS_TEST_TIMEOUT_MS", &ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 400);
}

void NewsEnvironment::seedCache(const QJsonArray &rows)
{
    // Written straight under the key, without the cache's merge, so the rows are stored in the
    // order given.
    m_store->setString(cache::DirectusListCache::kNewsKey, QString::fromUtf8(QJsonDocument(rows).toJson()));
}

QStringList NewsEnvironment::cachedIds() const
{
    return idsOf(cache().loadNewsJson().value_or(QList<QJsonObject>()));
}

} // namespace newstest
