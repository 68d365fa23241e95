#pragma once

// The stand-in back end on loopback with the process-wide back-end client, a fresh preference
// file and a fresh application container (with the code screen's finalizer installed) for every
// test.

#include "app/app_services.h"
#include "auth_module.h"
#include "features/registrations/domain/registration_draft.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace verta::testing {

inline const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"); // admin
inline const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
inline const QString kSergey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000005"); // no profile row
inline const QString kMariaEmail = QStringLiteral("maria.ivanova@example.com");
inline const QString kDmitryEmail = QStringLiteral("dmitry.kuznetsov@example.com");

// The demo registrations (standin/demo/tables/portal_registrations.json).
inline QString demoRegistration(int n)
{
    return QStringLiteral("7a1e0000-0000-4000-8000-00000000000%1").arg(n);
}

inline const QString kRegistrationsPath = QStringLiteral("/supabase/rest/v1/portal_registrations");

class RegistrationsStandin {
public:
    void start(QObject *owner);
    void resetAll();

    // Signs in a demo member by password (the request record is cleared afterwards).
    void signIn(const QString &memberId);
    // Signs in a demo member, then drops the e-mail from the session's user.
    void signInWithoutEmail(const QString &memberId);
    // Verifies the last one-time code mailed to `email`; returns the signed-in user's id.
    QString signInByCode(const QString &email);
    void signOut();

    standin::StandinServer &server() const { return *m_server; }
    standin::RestModule &rest() const { return *m_rest; }
    standin::AuthModule &auth() const { return *m_auth; }

    QList<QJsonObject> registrationRows() const;
    QList<QJsonObject> registrationRowsOf(const QString &email) const;
    QJsonObject profileRow(const QString &id) const;
    // Requests of `method` the stand-in received on `portal_registrations`.
    int registrationRequests(const QByteArray &method) const;
    int profileWrites() const;

private:
    standin::StandinServer *m_server = nullptr;
    standin::RestModule *m_rest = nullptr;
    standin::AuthModule *m_auth = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<app::AppServices> m_services; // the application's root, its container the app's
};

// A fault on `portal_registrations` for `method`, answering `status` with a back-end error body.
standin::Fault registrationsFault(const QByteArray &method, int status);

// A filled-in form.
registrations::RegistrationDraft draftFor(const QString &email, registrations::RaceType raceType,
                                          const QString &eventSlug, const QString &eventTitle = {});

} // namespace verta::testing
