#pragma once

#include "platform/state/provider_container.h"

#include <QJsonObject>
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
    // The realtime channel `channelName` on every insert and update of `meeting_seats` whose
    // `column` equals `value` (`onChange`) and on every delete of a seat (`onDeleted` with the
    // deleted row's key: the back end names a deleted row by its primary key alone, so it cannot
    // say whose seat it was). Both run on the event loop.
    using SeatDeleted = std::function<void(const QJsonObject &key)>;
    virtual std::unique_ptr<MeetingSeatsWatch> watchSeats(const QString &channelName, const QString &column,
                                                          const QString &value, std::function<void()> onChange,
                                                          SeatDeleted onDeleted) = 0;
};

// Whether a deleted row's key may name `seat`: every key column the seat has is equal (a seat
// without the key's columns cannot be told apart, so it may be the one); an empty key names none.
bool seatMayHaveKey(const QJsonObject &seat, const QJsonObject &key);

// The session of a client of the hosted back end; the client must outlive it.
std::shared_ptr<MeetingsSession> makeSupabaseMeetingsSession(supabase::SupabaseClient &client);

// The session of the container's back-end client (supabaseClientProvider; none before it is made).
extern const state::Provider<std::shared_ptr<MeetingsSession>> meetingsSessionProvider;

} // namespace verta::meetings
