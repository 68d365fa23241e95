#pragma once

// The stand-in back end on loopback with the process-wide back-end client, a fresh preference
// file, a fresh application container and a fresh locale controller for every test.

#include "app/app_services.h"
#include "features/profile/domain/profile.h"
#include "platform/state/provider_container.h"
#include "rest_module.h"
#include "standin_server.h"
#include "storage_module.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace verta::testing {

inline const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"); // admin, "ru"
inline const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");  // user, "kk"
inline const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003"); // no language
inline const QString kSergey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000005"); // no row

class ProfileStandin {
public:
    // Starts the server (once per test class).
    void start(QObject *owner);
    // Everything back to the demo state, signed out, with a fresh composition root (its own
    // preference file, a German system, the locale read) whose container gets `overrides`.
    void resetAll(std::vector<state::Override> overrides = {});
    app::AppServices &services() const { return *m_services; }
    // Ends the reads a hanging stand-in left waiting after a bounded wait gave up on them (their
    // connections close and they fail), so that no work of one test is still under way when the
    // next begins or the process ends.
    void endHungReads();

    // Signs in a demo member by id, or signs out.
    void signIn(const QString &memberId);
    void signOut();

    standin::StandinServer &server() const { return *m_server; }
    standin::RestModule &rest() const { return *m_rest; }
    standin::StorageModule &storage() const { return *m_storage; }

    // The stored `profiles` row of `id` (empty when there is none).
    QJsonObject row(const QString &id) const;
    void updateRow(const QString &id, const QJsonObject &values) const;
    // The writes (POST, PATCH) the stand-in received on `profiles`.
    int profileWrites() const;
    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("prefs.json")); }

private:
    standin::StandinServer *m_server = nullptr;
    standin::RestModule *m_rest = nullptr;
    standin::StorageModule *m_storage = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<app::AppServices> m_services;
};

// A fault answering every request on `profiles` (of `method`, when given).
standin::Fault profilesFault(QByteArray method = {});

} // namespace verta::testing

Q_DECLARE_METATYPE(verta::profile::Profile)
