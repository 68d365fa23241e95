#include "platform/securestorage/secure_store.h"
#include "registrations_fixture.h"

#include "await_task.h"
#include "backend_client.h"
#include "core/auth/auth_service.h"
#include "features/registrations/application/registration_controller.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/app_container.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "in_memory_secure_store.h"

#include <QJsonDocument>
#include <QtTest>

namespace verta::testing {

namespace {
// A member id outside the table gives an empty string, so a new demo member has to be added here
// before signIn() can use it.
QString emailOf(const QString &memberId)
{
    static const QHash<QString, QString> emails{{kAlexey, QStringLiteral("alexey.smirnov@example.com")},
                                                {kMaria, kMariaEmail},
                                                {kDmitry, kDmitryEmail},
                                                {kSergey, QStringLiteral("sergey.volkov@example.com")}};
    return emails.value(memberId);
}

// An array entry that is not a JSON object becomes an empty object, so the list keeps the length
// of the array.
QList<QJsonObject> objects(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue &r : rows)
        out.append(r.toObject());
    return out;
}
} // namespace

void RegistrationsStandin::start(QObject *owner)
{
    m_server = new standin::StandinServer(owner);
    // A failed check returns from this helper only, not from the test that called it.
    QVERIFY(m_server->listen(0) != 0);
    m_rest = standin::RestModule::of(m_server);
    m_auth = standin::AuthModule::of(*m_server);
    QVERIFY(m_rest && m_auth);
}

void RegistrationsStandin::resetAll()
{
    m_server->reset();
    // The old services go before the directory is replaced, because they were given a preference
    // store whose file lies in it.
    m_services.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    auto preferences = std::make_shared<prefs::PreferenceStore>(m_dir->filePath(QStringLiteral("prefs.json")));
    app::AppServices::Options options;
    options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
    options.preferences = preferences;
    m_services = std::make_unique<app::AppServices>(std::move(options));
    testing::dropClient();
    // Sessions are kept in memory, so a member signed in by one test is not carried over to the
    // next.
    testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
                           std::make_shared<supabase::MemorySessionStorage>());
}

void RegistrationsStandin::signIn(const QString &memberId)
{
    const auto answer =
        await(testing::backendClient().auth().signInWithPassword(emailOf(memberId), QStringLiteral("demo12345")));
    QVERIFY(answer.session);
    // Proves that the id constant and the address from emailOf() belong to the same account.
    QCOMPARE(testing::backendClient().currentUser()->id, memberId);
    m_server->clearRequests();
}

void RegistrationsStandin::signInWithoutEmail(const QString &memberId)
{
    signIn(memberId);
    // Works on a copy of the session, which takes effect only once setSession() hands it back to
    // the client.
    std::optional<supabase::Session> session = testing::backendClient().currentSession();
    QVERIFY(session);
    session->user.email.clear();
    // The address is held twice, as a field and in the raw user JSON, and both have to go.
    session->user.raw.remove(QStringLiteral("email"));
    await(testing::backendClient().setSession(session, supabase::AuthChangeEvent::UserUpdated));
    QVERIFY(testing::backendClient().currentUser()->email.isEmpty());
    m_server->clearRequests();
}

QString RegistrationsStandin::signInByCode(const QString &email)
{
    const std::optional<QString> code = m_auth->lastCodeFor(email);
    // An empty result means that no code was mailed to this address or that verification gave no
    // session, so callers check it before using the id.
    if (!code)
        return {};
    const supabase::AuthResponse answer = await(auth::AuthService::verifyEmailOtp(email, *code));
    m_server->clearRequests();
    return answer.session ? answer.session->user.id : QString();
}

void RegistrationsStandin::signOut()
{
    await(testing::backendClient().setSession(std::nullopt, supabase::AuthChangeEvent::SignedOut));
}

QList<QJsonObject> RegistrationsStandin::registrationRows() const
{
    return objects(m_rest->rows(QStringLiteral("portal_registrations")));
}

QList<QJsonObject> RegistrationsStandin::registrationRowsOf(const QString &email) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : registrationRows())
        if (r.value(QStringLiteral("email")).toString() == email)
            out.append(r);
    return out;
}

// Gives an empty object when no row has this id, which is how a test tells a missing profile.
QJsonObject RegistrationsStandin::profileRow(const QString &id) const
{
    for (const QJsonObject &r : objects(m_rest->rows(QStringLiteral("profiles"))))
        if (r.value(QStringLiteral("id")).toString() == id)
            return r;
    return {};
}

int RegistrationsStandin::registrationRequests(const QByteArray &method) const
{
    return int(m_server->requests(method, kRegistrationsPath).size());
}

// Counts inserts and updates since the record was last cleared; reading a profile does not add to
// it.
int RegistrationsStandin::profileWrites() const
{
    return int(m_server->requests("POST", QStringLiteral("/supabase/rest/v1/profiles")).size()
               + m_server->requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles")).size());
}

standin::Fault registrationsFault(const QByteArray &method, int status)
{
    // No repeat limit is set here, so a test that wants a single failure sets `times` on the
    // result itself.
    standin::Fault f;
    f.method = method;
    f.pathPrefix = kRegistrationsPath;
    f.status = status;
    f.body = QJsonDocument(QJsonObject{{"code", "XX000"},
                                       {"message", "registrations unavailable"},
                                       {"details", QJsonValue::Null},
                                       {"hint", QJsonValue::Null}})
                 .toJson(QJsonDocument::Compact);
    return f;
}

registrations::RegistrationDraft draftFor(const QString &email, registrations::RaceType raceType,
                                          const QString &eventSlug, const QString &eventTitle)
{
    registrations::RegistrationDraft d;
    d.email = email;
    d.raceType = raceType;
    d.eventSlug = eventSlug;
    d.eventTitle = eventTitle;
    d.firstName = QStringLiteral("Тимур");
    d.lastName = QStringLiteral("Ахметов");
    d.middleName = QStringLiteral("Ерланович");
    d.phone = QStringLiteral("+7 777 123 4567");
    d.birthDate = QStringLiteral("1991-11-20");
    d.city = QStringLiteral("Костанай");
    d.nickname = QStringLiteral("timur_4x4");
    d.experience = QStringLiteral("experienced");
    d.emergencyContact = QStringLiteral("Айжан Ахметова");
    d.emergencyPhone = QStringLiteral("+7 777 765 4321");
    d.agreedToTerms = true;
    d.agreedToSafety = true;
    d.agreedToPhoto = false;
    // The spaces are deliberate: the tests expect this value to be sent as "3".
    d.directusEventId = QStringLiteral(" 3 ");
    return d;
}

} // namespace verta::testing
