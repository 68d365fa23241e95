#include "calls_fixture.h"

#include "await_task.h"
#include "platform/supabase/auth_client.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <QtTest>

namespace verta::testing {

// An id outside the table gives an empty address, so a sign-in with it yields no session.
QString emailOf(const QString &memberId)
{
    static const QHash<QString, QString> emails{{kAlexey, QStringLiteral("alexey.smirnov@example.com")},
                                                {kMaria, QStringLiteral("maria.ivanova@example.com")},
                                                {kDmitry, QStringLiteral("dmitry.kuznetsov@example.com")},
                                                {kSergey, QStringLiteral("sergey.volkov@example.com")}};
    return emails.value(memberId);
}

void CallsStandin::start(QObject *owner)
{
    m_server = new standin::StandinServer(owner);
    m_server->setLogRequests(false);
    // Port 0 lets the system choose a free port. A failed check returns from this helper alone,
    // not from the calling test.
    QVERIFY(m_server->listen(0) != 0);
    m_rest = standin::RestModule::of(m_server);
    m_calls = standin::CallsModule::of(m_server);
    QVERIFY(m_rest && m_calls);
}

void CallsStandin::reset()
{
    m_server->reset();
    standin::MediaRoomSettings media;
    media.url = QStringLiteral("ws://127.0.0.1:7880");
    m_calls->setMediaRoom(media);
}

std::unique_ptr<supabase::SupabaseClient> CallsStandin::signedIn(const QString &memberId) const
{
    // The session lives in this client's own memory store, so signing one client out leaves the
    // others as they were.
    auto client = std::make_unique<supabase::SupabaseClient>(m_server->supabaseUrl(), QStringLiteral("test-anon-key"),
                                                             supabase::ClientOptions{},
                                                             std::make_shared<supabase::MemorySessionStorage>());
    const auto answer = await(client->auth().signInWithPassword(emailOf(memberId), QStringLiteral("demo12345")));
    if (!answer.session)
        qWarning("sign-in of %s gave no session", qPrintable(memberId));
    return client;
}

QString CallsStandin::tokenOf(const supabase::SupabaseClient &client)
{
    const auto session = client.currentSession();
    return session ? session->accessToken : QString();
}

QJsonObject CallsStandin::addCall(const QString &caller, const QString &callee, const QString &state,
                                  qint64 ageMs) const
{
    // The age is taken off the current time: ageMs 91'000 gives a call created 91 seconds ago.
    return m_rest->insertRow(QStringLiteral("voice_calls"),
                             QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                         {QStringLiteral("state"), state},
                                         {QStringLiteral("created_at"),
                                          QDateTime::currentDateTimeUtc().addMSecs(-ageMs).toString(Qt::ISODateWithMs)},
                                         {QStringLiteral("caller_id"), caller},
                                         {QStringLiteral("callee_id"), callee},
                                         {QStringLiteral("call_kind"), QStringLiteral("voice")}});
}

} // namespace verta::testing
