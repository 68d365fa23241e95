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
    take(row, "state", call.state);
    return call;
}

} // namespace verta::voice_calls
