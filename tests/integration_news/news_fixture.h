#pragma once

// Shared helpers of the news integration tests: the stand-in content server, a preference store
// in a temporary folder, a connectivity source set by hand, and the request record read back as
// short labels.

#include "core/cache/directus_list_cache.h"
#include "core/network/connectivity_source.h"
#include "core/network/directus_client.h"
#include "platform/prefs/preference_store.h"
#include "standin_server.h"
#include "manual_connectivity_source.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace newstest {

// A label for each request the news reads make; anything else is labelled "unexpected ...".
//   "HEAD"                           the reachability probe of the content server
//   "<sort> <pass>[ <filters>]"      a list read: pass is published, any (the _or of the published
//                                    statuses) or all (no status entry); filters: featured, event=<id>
//   "item <id>"                      a read by id with fields=*
//   "profiles <in-list>"             the author-label query of the back end
QString describe(const standin::RecordedRequest &request);

// The labels of every request recorded since the last clear.
QStringList sequence(const standin::StandinServer &server);

// Rows of `news` for tests, from JSON text.
QJsonArray rows(const char *json);
QJsonObject row(const char *json);
QStringList idsOf(const QJsonArray &rows);
QStringList idsOf(const QList<QJsonObject> &rows);

// Plays `fault` once on the `occurrence`-th request (1-based) whose label is `label`. The scripted
// fault is set the moment the request arrives, before the stand-in answers it; the plan ends with
// its owner.
class FaultPlan : public QObject {
    Q_OBJECT
public:
    explicit FaultPlan(standin::StandinServer &server, QObject *parent = nullptr);
    FaultPlan &on(const QString &label, standin::Fault fault, int occurrence = 1);
    int played() const { return m_played; }

private:
    struct Entry {
        QString label;
        standin::Fault fault;
        int occurrence;
        int seen = 0;
    };
    void onRequest(const standin::RecordedRequest &request);

    standin::StandinServer &m_server;
    QList<Entry> m_entries;
    int m_played = 0;
};

standin::Fault status(int code, QByteArray body = {});
standin::Fault hang();
standin::Fault malformed();

// The environment of one test: the stand-in reset, a fresh preference store installed as the
// process-wide one, the connectivity source online, the content-server client with short
// time-outs.
class NewsEnvironment {
public:
    // The client's time-outs: 400 ms, or VERTA_NEWS_TEST_TIMEOUT_MS (for runs under valgrind).
    static std::chrono::milliseconds timeout();

    explicit NewsEnvironment(standin::StandinServer &server);
    ~NewsEnvironment();

    std::shared_ptr<verta::network::DirectusClient> client() const { return m_client; }
    std::shared_ptr<verta::prefs::PreferenceStore> store() const { return m_store; }
    verta::cache::DirectusListCache cache() const { return verta::cache::DirectusListCache(m_store); }
    verta::network::ManualConnectivitySource &connectivity() { return m_connectivity; }
    void goOffline() { m_connectivity.setReport({verta::network::ConnectionKind::None}); }
    // Seeds the news cache with these rows, as earlier reads would have left them.
    void seedCache(const QJsonArray &rows);
    QStringList cachedIds() const;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<verta::prefs::PreferenceStore> m_store;
    verta::network::ManualConnectivitySource m_connectivity;
    std::shared_ptr<verta::network::DirectusClient> m_client;
};

} // namespace newstest
