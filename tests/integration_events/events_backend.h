#pragma once

#include "config/build_settings.h"
#include "container_scope.h"
#include "core/cache/directus_list_cache.h"
#include "core/network/connectivity_source.h"
#include "core/network/directus_client.h"
#include "features/events/data/events_repository.h"
#include "platform/prefs/preference_store.h"
#include "standin_server.h"
#include "manual_connectivity_source.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

// The event reads against the embedded stand-in: the content server at its address, a connectivity
// report set by the test, a preference store of its own, a content-server client with short
// time-outs, and faults played on chosen passes of the list or item reads.
class EventsBackEnd : public QObject {
    Q_OBJECT
public:
    // Ordinary reads give up after 1.5 s, the quick read after 0.4 s.
    static constexpr std::chrono::milliseconds kOrdinary{1500};
    static constexpr std::chrono::milliseconds kQuick{400};

    explicit EventsBackEnd(QObject *parent = nullptr);
    ~EventsBackEnd() override;

    bool start();
    // Back to the demo data with no faults, no requests, an empty cache and a network.
    void reset();

    standin::StandinServer &server() { return *m_server; }
    void setOnline(bool online);

    std::shared_ptr<verta::network::DirectusClient> client() const { return m_client; }
    std::shared_ptr<verta::prefs::PreferenceStore> store() const { return m_store; }
    verta::cache::DirectusListCache cache() const { return verta::cache::DirectusListCache(m_store); }
    verta::events::EventsRepository repository() const { return {m_client, cache()}; }

    // Plays a fault on the n-th (1-based) GET whose decoded path starts with `pathPrefix`,
    // counted since the last reset(). A named plan: "ok", "500", "hang", "slow" (answers after 0.8 s: within the
    // ordinary time-out, beyond the quick one), "malformed", "notList" (data is an object), "noData" (no data at all),
    // "badRows" (rows without id or with fields of the wrong type).
    void planPass(const QString &pathPrefix, int n, const QString &plan);
    void planListPasses(const QStringList &plans); // for "/directus/items/events" lists
    static standin::Fault faultFor(const QString &plan);

    // The recorded requests in short form: "HEAD", "list:full", "list:plain", "item:<id>:full",
    // "item:<id>:plain", "item:<id>:*"; a request whose query is not the one expected shows it raw.
    QStringList requestLog() const;

    // The ids of the rows the cache holds, in order (none when nothing is cached).
    QStringList cachedIds() const;
    void seedCache(const QJsonArray &rows);

private:
    void onRequest(const standin::RecordedRequest &request);

    standin::StandinServer *m_server = nullptr;
    verta::network::ManualConnectivitySource m_connectivity;
    // The stand-in's addresses as the build-time settings in effect.
    std::optional<verta::testing::SettingsScope> m_settings;
    QTemporaryDir m_dir;
    std::shared_ptr<verta::prefs::PreferenceStore> m_store;
    std::shared_ptr<verta::network::DirectusClient> m_client;
    struct Plan {
        QString prefix;
        int n = 0;
        QString plan;
    };
    QList<Plan> m_plans;
    QHash<QString, int> m_counts;
};

QStringList eventIds(const QList<verta::events::DirectusEvent> &events);
