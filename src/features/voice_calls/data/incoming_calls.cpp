#include "features/voice_calls/data/incoming_calls.h"

#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_display_name.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/supabase_client.h"

#include <QCoro/QCoroSignal>

namespace verta::voice_calls {

const QString IncomingCalls::kColumns = QStringLiteral("id, state, created_at, caller_id, call_kind");

IncomingCalls::IncomingCalls(QPointer<supabase::SupabaseClient> client,
                             std::shared_ptr<prefs::PreferenceStore> preferences, std::function<QDateTime()> clock,
                             QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_preferences(std::move(preferences)), m_clock(std::move(clock)),
      m_coordinator([this] { return now(); })
{
}

IncomingCalls::~IncomingCalls() = default;

QDateTime IncomingCalls::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

std::optional<IncomingCall> IncomingCalls::call(const QString &callId) const
{
    const auto it = m_calls.constFind(callId.trimmed());
    if (it == m_calls.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<IncomingCall> IncomingCalls::take(const QJsonObject &row)
{
    const std::optional<IncomingCall> decoded = IncomingCall::fromRow(row);
    if (!decoded)
        return std::nullopt;
    const auto held = m_calls.constFind(decoded->id);
    const bool wasHeld = held != m_calls.constEnd();
    const bool wasRinging = !wasHeld || held->isRinging();
    const IncomingCall merged = wasHeld ? held->mergedWith(row) : *decoded;
    m_calls.insert(merged.id, merged);
    if (!wasHeld) {
        m_order.append(merged.id);
        prune();
    }
    if (wasRinging && !merged.state.isEmpty() && !merged.isRinging())
        Q_EMIT callEnded(merged.id);
    return merged;
}

bool IncomingCalls::takeDeleted(const QJsonObject &oldRecord)
{
    const std::optional<IncomingCall> key = IncomingCall::fromRow(oldRecord);
    if (!key || !m_calls.contains(key->id))
        return false;
    const bool wasRinging = m_calls.value(key->id).isRinging();
    m_calls.remove(key->id);
    m_order.removeAll(key->id);
    if (wasRinging)
        Q_EMIT callEnded(key->id);
    return true;
}

void IncomingCalls::prune()
{
    for (int i = 0; m_order.size() > kHeldCalls && i < m_order.size();) {
        const QString id = m_order.at(i);
        if (m_calls.value(id).isRinging()) {
            ++i;
            continue;
        }
        m_order.removeAt(i);
        m_calls.remove(id);
        m_labels.remove(id);
    }
}

QCoro::Task<std::optional<IncomingCall>> IncomingCalls::fetch(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || !m_client)
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    auto query =
        m_client->from(QStringLiteral("voice_calls")).select(kColumns).eq(QStringLiteral("id"), id).maybeSingle();
    const std::optional<QJsonObject> row = co_await query.maybeObject();
    if (!row)
        co_return std::nullopt;
    if (!self)
        co_return IncomingCall::fromRow(*row);
    co_return take(*row);
}

QCoro::Task<std::optional<QString>> IncomingCalls::callerLabel(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    // One resolution per call: a second asker waits for the first.
    while (m_resolving.contains(id)) {
        auto resolved = qCoro(this, &IncomingCalls::callerLabelResolved, std::chrono::seconds(15));
        co_await std::move(resolved);
        if (!self)
            co_return std::nullopt;
    }
    if (m_labels.contains(id))
        co_return m_labels.value(id);
    m_resolving.insert(id);
    std::optional<QString> label;
    bool known = false;
    try {
        label = co_await resolveCallerLabel(id);
        known = true;
    } catch (...) {
        // Unknown for now; the next asker reads again.
    }
    if (!self)
        co_return label;
    m_resolving.remove(id);
    if (known && m_calls.contains(id))
        m_labels.insert(id, label);
    Q_EMIT callerLabelResolved(id);
    co_return label;
}

QCoro::Task<std::optional<QString>> IncomingCalls::resolveCallerLabel(QString callId)
{
    if (!m_client)
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    std::optional<IncomingCall> held = call(callId);
    if (!held || held->callerId.isEmpty())
        held = co_await fetch(callId);
    if (!self || !held || held->callerId.isEmpty())
        co_return std::nullopt;
    auto profileQuery = m_client->from(QStringLiteral("profiles"))
                            .select(QStringLiteral("first_name, last_name, nickname"))
                            .eq(QStringLiteral("id"), held->callerId)
                            .maybeSingle();
    const std::optional<QJsonObject> profile = co_await profileQuery.maybeObject();
    if (!self || !profile)
        co_return std::nullopt;
    const lirrel::LirrelDisplayNameMode mode = co_await lirrel::loadLirrelDisplayNameMode(m_preferences);
    const QString label = lirrel::LirrelUserDisplayName::format(*profile, mode).trimmed();
    if (label.isEmpty())
        co_return std::nullopt;
    co_return label;
}

} // namespace verta::voice_calls
