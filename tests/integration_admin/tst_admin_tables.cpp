#include <QtTest>

#include "features/admin/data/admin_tables.h"
#include "features/registrations/data/race_registration_repository.h"
#include "platform/errors/errors.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"

#include "rest_module.h"
#include "standin_server.h"

#include "await_task.h"
#include "backend_client.h"
#include "test_registry.h"

#include <QJsonArray>

using namespace verta;
using namespace verta::admin;
using testing::await;
using testing::awaitFailure;

namespace {
// Ids are compared as text by way of QVariant, so a numeric id 7 and a text id "7" both match.
// With no match the result is an empty object, whose status reads as an empty text and fails the
// comparison that follows.
QJsonObject rowOf(const QJsonArray &rows, const QString &id)
{
    for (const QJsonValue &v : rows) {
        if (v.toObject().value(QStringLiteral("id")).toVariant().toString() == id)
            return v.toObject();
    }
    return {};
}
} // namespace

// The administration's table operations through the hosted back end's client, signed in as a
// demo member: reading the requests and profiles, deciding a request once, and the back end
// refusing decisions of members who are no administrators.
class TstAdminTables : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;

    standin::RestModule *rest() const { return standin::RestModule::of(m_server.get()); }
    // QVERIFY leaves only this helper when it fails: the failure is recorded, but the calling test
    // runs on without a session.
    void signIn(const QString &email)
    {
        const auto answer =
            await(testing::backendClient().auth().signInWithPassword(email, QStringLiteral("demo12345")));
        QVERIFY(answer.session);
    }
    // Gives the first pending request in table order, or an empty text when none is left. Callers
    // that need a real request must check for that.
    QString pendingId() const
    {
        for (const QJsonValue &v : rest()->rows(QStringLiteral("author_requests"))) {
            if (v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("pending"))
                return v.toObject().value(QStringLiteral("id")).toVariant().toString();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen(0));
        // Drops a client left from before, so that the new one, with its session kept in memory
        // only, starts signed out.
        testing::dropClient();
        testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
                               std::make_shared<supabase::MemorySessionStorage>());
    }
    void cleanup()
    {
        // The client goes first, while the server it is connected to still exists.
        testing::dropClient();
        m_server.reset();
    }

    void anAdministratorReadsAndDecidesOnce()
    {
        signIn(QStringLiteral("alexey.smirnov@example.com"));
        const QList<QJsonObject> requests = await(AdminTables::authorRequests());
        QCOMPARE(requests.size(), rest()->rows(QStringLiteral("author_requests")).size());
        // Neighbours are compared as text, newest first; equal times are allowed. Starting at 1
        // keeps i - 1 in range, and an empty list skips the loop.
        for (qsizetype i = 1; i < requests.size(); ++i)
            QVERIFY(requests.at(i - 1).value(QStringLiteral("created_at")).toString()
                    >= requests.at(i).value(QStringLiteral("created_at")).toString());
        const QString id = pendingId();
        QVERIFY(!id.isEmpty());
        await(AdminTables::decideAuthorRequest(id, QStringLiteral("approved")));
        const QJsonObject decided = rowOf(rest()->rows(QStringLiteral("author_requests")), id);
        QCOMPARE(decided.value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
        // The closing Z marks the review time as UTC.
        QVERIFY(decided.value(QStringLiteral("reviewed_at")).toString().endsWith(QLatin1Char('Z')));

        // Another administrator rejecting it afterwards changes nothing and is told so.
        const auto late = awaitFailure<StateError>(AdminTables::decideAuthorRequest(id, QStringLiteral("rejected")));
        QVERIFY(late);
        QCOMPARE(late->text(), QStringLiteral("Заявка уже рассмотрена"));
        QCOMPARE(rowOf(rest()->rows(QStringLiteral("author_requests")), id).value(QStringLiteral("status")).toString(),
                 QStringLiteral("approved"));

        const QList<QJsonObject> profiles = await(AdminTables::profilesByRole());
        QCOMPARE(profiles.size(), rest()->rows(QStringLiteral("profiles")).size());
        QVERIFY(profiles.first().contains(QStringLiteral("admin_permissions")));
        // Roles run in descending text order. Only the two ends are compared, so disorder in the
        // middle would pass unnoticed.
        QVERIFY(profiles.first().value(QStringLiteral("role")).toString()
                >= profiles.last().value(QStringLiteral("role")).toString());
    }

    void aMemberCannotDecideRequestsOrRegistrations()
    {
        signIn(QStringLiteral("dmitry.kuznetsov@example.com"));
        const QString id = pendingId();
        QVERIFY(awaitFailure<BackendQueryError>(AdminTables::decideAuthorRequest(id, QStringLiteral("approved"))));
        QCOMPARE(rowOf(rest()->rows(QStringLiteral("author_requests")), id).value(QStringLiteral("status")).toString(),
                 QStringLiteral("pending"));
        // A member sees only its own requests.
        for (const QJsonObject &row : await(AdminTables::authorRequests()))
            QCOMPARE(row.value(QStringLiteral("user_id")).toString(),
                     QStringLiteral("5e0c1a00-0000-4000-8000-000000000003"));

        QString pendingRegistration;
        // There is no break, so the last pending registration is the one used; any pending one
        // would do.
        for (const QJsonValue &v : rest()->rows(QStringLiteral("portal_registrations"))) {
            if (v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("pending"))
                pendingRegistration = v.toObject().value(QStringLiteral("id")).toVariant().toString();
        }
        // Without a real id, the refusal below could come from the empty id and not from the
        // member's missing rights.
        QVERIFY(!pendingRegistration.isEmpty());
        const registrations::RaceRegistrationRepository repo;
        QVERIFY(awaitFailure<BackendQueryError>(
            repo.updateRegistrationStatus(pendingRegistration, registrations::RegistrationStatus::Approved)));
        QCOMPARE(rowOf(rest()->rows(QStringLiteral("portal_registrations")), pendingRegistration)
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("pending"));
    }
};

VERTA_TEST_CLASS(TstAdminTables)
#include "tst_admin_tables.moc"
