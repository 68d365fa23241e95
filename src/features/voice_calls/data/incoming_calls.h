#pragma once

#include "features/voice_calls/data/voice_call_incoming_coordinator.h"
#include "features/voice_calls/domain/incoming_call.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace verta::supabase {
class SupabaseClient;
}
namespace verta::prefs {
class PreferenceStore;
}

namespace verta::voice_calls {

// The calls that ring for the signed-in member as this device knows them: each `voice_calls`
// row the incoming-call feed, the poll or a read brings is decoded once into an IncomingCall and
// merged with what is held; the caller's label is resolved once per call (one `profiles` read,
// the member's display-name mode); and the presentation lock (one incoming call on screen at a
// time) is its state. A held call that leaves "ringing", or whose row is deleted (the service
// names a deleted row by its primary key alone), ends: callEnded(). Rows of calls it does not
// hold that arrive as deletes are ignored. Reads of a row let their failures reach the caller;
// the label's failures give none (and are tried again next time). Lives as long as the process's
// incoming-call layer; the client and the store are shared.
class IncomingCalls : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeldCalls = 32; // ended calls beyond this are forgotten
    // The columns every read of a call asks for.
    static const QString kColumns; // "id, state, created_at, caller_id, call_kind"

    IncomingCalls(QPointer<supabase::SupabaseClient> client, std::shared_ptr<prefs::PreferenceStore> preferences,
                  std::function<QDateTime()> clock = {}, QObject *parent = nullptr);
    ~IncomingCalls() override;

    QDateTime now() const;
    VoiceCallIncomingCoordinator &coordinator() { return m_coordinator; }

    std::optional<IncomingCall> call(const QString &callId) const;
    // A row from the feed, the poll or a read: the call as held now (none without an id).
    std::optional<IncomingCall> take(const QJsonObject &row);
    // A delete: true when the call was held (it then ends).
    bool takeDeleted(const QJsonObject &oldRecord);
    // Reads the call's row; none when there is no such row.
    QCoro::Task<std::optional<IncomingCall>> fetch(QString callId);

    // The caller's label ("Фамилия Имя" or as the member's mode says); none when unknown.
    QCoro::Task<std::optional<QString>> callerLabel(QString callId);
    std::optional<QString> knownCallerLabel(const QString &callId) const { return m_labels.value(callId); }

Q_SIGNALS:
    void callEnded(const QString &callId);
    void callerLabelResolved(const QString &callId);

private:
    QCoro::Task<std::optional<QString>> resolveCallerLabel(QString callId);
    void prune();

    QPointer<supabase::SupabaseClient> m_client;
    std::shared_ptr<prefs::PreferenceStore> m_preferences;
    std::function<QDateTime()> m_clock;
    VoiceCallIncomingCoordinator m_coordinator;
    QHash<QString, IncomingCall> m_calls;
    QList<QString> m_order; // held ids, oldest first
    QHash<QString, std::optional<QString>> m_labels;
    QSet<QString> m_resolving;
};

} // namespace verta::voice_calls
