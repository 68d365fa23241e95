#include "features/voice_calls/domain/incoming_call.h"

#include "features/voice_calls/domain/voice_call_freshness.h"

namespace verta::voice_calls {

namespace {

void take(const QJsonObject &row, const char *column, QString &into)
{
    const QJsonValue v = row.value(QLatin1String(column));
    if (v.isString())
        into = v.toString().trimmed();
    else if (v.isNull())
        into.clear();
}

// How far a call has come: it rings, is answered, then is over. A call never goes back, so a
// row read before a later change (a late answer) cannot make an ended call ring again.
int stage(const QString &state)
{
    if (state.isEmpty())
        return -1;
    if (state == QLatin1String("ringing"))
        return 0;
    if (state == QLatin1String("accepted"))
        return 1;
    return 2; // "ended", "rejected", "missed" and whatever else ends it
}

} // namespace

bool IncomingCall::isFresh(const QDateTime &now) const
{
    return isVoiceCallRowFresh(QJsonObject{{QStringLiteral("created_at"), createdAt}}, now);
}

std::optional<IncomingCall> IncomingCall::fromRow(const QJsonObject &row)
{
    IncomingCall call = IncomingCall{}.mergedWith(row);
    if (call.id.isEmpty())
        return std::nullopt;
    return call;
}

IncomingCall IncomingCall::mergedWith(const QJsonObject &row) const
{
    IncomingCall call = *this;
    take(row, "id", call.id);
    take(row, "call_kind", call.kind);
    take(row, "caller_id", call.callerId);
    take(row, "created_at", call.createdAt);
    QString state = call.state;
    take(row, "state", state);
    if (stage(state) >= stage(call.state))
        call.state = state;
    return call;
}

} // namespace verta::voice_calls
