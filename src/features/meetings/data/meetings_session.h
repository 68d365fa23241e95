#pragma once

#include "platform/state/provider_container.h"

#include <QString>
#include <functional>
#include <memory>

namespace verta::supabase {
class SupabaseClient;
}

namespace verta::meetings {

// A watch of `meeting_seats` row changes; ends when destroyed.
class MeetingSeatsWatch {
public:
    virtual ~MeetingSeatsWatch() = default;
};

// What the meeting screens need of the sign-in and the hosted back end's realtime feeds: the
// signed-in member, the access token and the row changes of the seats.
class MeetingsSession {
public:
    virtual ~MeetingsSession() = default;
    // The signed-in member's user id and trimmed access token; empty when nobody is signed in.
    virtual QString memberId() const = 0;
    virtual QString accessToken() const = 0;
    // The realtime channel `channelName` on every insert, update and delete of `meeting_seats`
    // whose `column` equals `value`; `onChange` runs on the event loop for each one.
    virtual std::unique_ptr<MeetingSeatsWatch> watchSeats(const QString &channelName, const QString &column,
                                                          const QString &value, std::function<void()> onChange) = 0;
};

// The session of a client of the hosted back end; the client must outlive it.
std::shared_ptr<MeetingsSession> makeSupabaseMeetingsSession(supabase::SupabaseClient &client);

// The session of the container's back-end client (supabaseClientProvider; none before it is made).
extern const state::Provider<std::shared_ptr<MeetingsSession>> meetingsSessionProvider;

} // namespace verta::meetings
