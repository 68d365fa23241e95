#pragma once

// The stand-in back end with its calls API on loopback, and one client of the hosted back end per
// demo member (signed in by password), for the calls client and the call state.

#include "calls_module.h"
#include "meetings_module.h"
#include "platform/supabase/supabase_client.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QJsonObject>
#include <QString>
#include <memory>

namespace verta::testing {

inline const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
inline const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
inline const QString kSergey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000005"); // no profile row

class CallsStandin {
public:
    void start(QObject *owner);
    // Demo data back, faults and requests gone, the media room at a fixed address.
    void reset();

    // A client of the hosted back end signed in as the demo member.
    std::unique_ptr<supabase::SupabaseClient> signedIn(const QString &memberId) const;
    static QString tokenOf(const supabase::SupabaseClient &client);

    standin::StandinServer &server() const { return *m_server; }
    standin::RestModule &rest() const { return *m_rest; }
    standin::CallsModule &calls() const { return *m_calls; }
    standin::MeetingsModule &meetings() const { return *standin::MeetingsModule::of(m_server); }
    QString siteUrl() const { return m_server->baseUrl(); }

    // Adds a `voice_calls` row as the calls API would have made it.
    QJsonObject addCall(const QString &caller, const QString &callee, const QString &state, qint64 ageMs = 0) const;

private:
    standin::StandinServer *m_server = nullptr;
    standin::RestModule *m_rest = nullptr;
    standin::CallsModule *m_calls = nullptr;
};

QString emailOf(const QString &memberId);

} // namespace verta::testing
