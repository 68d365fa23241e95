/*
 * Adapts a Supabase client to what the meeting screens need: the member's identity, read from the
 * client anew at each call, and seat row changes delivered over a realtime channel. The provider
 * wraps the container's client in a session, the session opens a channel for each watch, and the
 * returned watch owns that channel until it is destroyed. The key matcher serves the delete
 * callback, whose payload is only a row key that has to be compared with seats already loaded.
 */
#include "features/meetings/data/meetings_session.h"

#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QPointer>

namespace verta::meetings {

namespace {

class RealtimeSeatsWatch : public MeetingSeatsWatch {
public:
    explicit RealtimeSeatsWatch(std::unique_ptr<supabase::RealtimeChannel> channel) : m_channel(std::move(channel)) {}
    ~RealtimeSeatsWatch() override
    {
        // The channel is still alive here, because members are destroyed only after the
        // destructor's body has run.
        if (m_channel)
            m_channel->unsubscribe();
    }

private:
    std::unique_ptr<supabase::RealtimeChannel> m_channel;
};

class SupabaseMeetingsSession : public MeetingsSession {
public:
    explicit SupabaseMeetingsSession(supabase::SupabaseClient &client) : m_client(&client) {}

    QString memberId() const override
    {
        const auto user = m_client ? m_client->currentUser() : std::nullopt;
        return user ? user->id : QString();
    }

    QString accessToken() const override
    {
        const auto session = m_client ? m_client->currentSession() : std::nullopt;
        return session ? session->accessToken.trimmed() : QString();
    }

    std::unique_ptr<MeetingSeatsWatch> watchSeats(const QString &channelName, const QString &column,
                                                  const QString &value, std::function<void()> onChange,
                                                  SeatDeleted onDeleted) override
    {
        if (!m_client)
            return nullptr;
        const QString schema = QStringLiteral("public");
        const QString table = QStringLiteral("meeting_seats");
        auto channel = m_client->realtime().channel(channelName);
        // The filter text joins column and value unescaped, so column `room_id` with value `7`
        // gives `room_id=eq.7`.
        channel
            ->onPostgresChanges(supabase::PostgresChangeEvent::All, schema, table,
                                column + QStringLiteral("=eq.") + value,
                                [onChange = std::move(onChange)](const supabase::PostgresChange &c) {
                                    // A delete reaches this listener only when its key holds the
                                    // column; the listener below hears it then too.
                                    if (c.type != supabase::PostgresChangeEvent::Delete)
                                        onChange();
                                })
            .onPostgresChanges(
                supabase::PostgresChangeEvent::Delete, schema, table, QString(),
                [onDeleted = std::move(onDeleted)](const supabase::PostgresChange &c) { onDeleted(c.oldRecord); });
        // Subscribing comes after both listeners are attached, because the join request tells the
        // server which row changes to send.
        channel->subscribe();
        return std::make_unique<RealtimeSeatsWatch>(std::move(channel));
    }

private:
    // Becomes null once the client object is destroyed; the methods above then return empty text
    // or no watch instead of using a dangling pointer.
    QPointer<supabase::SupabaseClient> m_client;
};

} // namespace

bool seatMayHaveKey(const QJsonObject &seat, const QJsonObject &key)
{
    // Without this check an empty key would pass the loop with no mismatch and match every seat.
    if (key.isEmpty())
        return false;
    // A key {id: 7} rules out a seat with id 8 but not a seat that has no id. Values are compared
    // with their JSON type, so the text "7" differs from the number 7.
    for (auto it = key.begin(); it != key.end(); ++it)
        if (seat.contains(it.key()) && seat.value(it.key()) != it.value())
            return false;
    return true;
}

std::shared_ptr<MeetingsSession> makeSupabaseMeetingsSession(supabase::SupabaseClient &client)
{
    return std::make_shared<SupabaseMeetingsSession>(client);
}

const state::Provider<std::shared_ptr<MeetingsSession>> meetingsSessionProvider{
    QStringLiteral("meetingsSessionProvider"), [](state::Ref ref) -> std::shared_ptr<MeetingsSession> {
        const std::shared_ptr<supabase::SupabaseClient> client = ref.read(supabase::supabaseClientProvider);
        if (!client)
            return nullptr;
        // The session does not share ownership of the client: the local shared pointer ends with
        // this call.
        return makeSupabaseMeetingsSession(*client);
    }};

} // namespace verta::meetings
