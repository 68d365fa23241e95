#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace verta::voice_calls {

class VoiceUserSearchState;

// What placing a call answered, read from the calls API's answer: the call, the media room and
// who placed it.
struct PlacedCall {
    QString callId;
    QString livekitUrl;
    QString token;
    bool isCaller = false;
    bool joinedExisting = false;
};
// The call id is the `id` of the answer's `call` map when it holds one, else its `call_id`; the
// member placed the call when `is_caller` is true or the call's `caller_id` is `memberId`.
// StateError "invalid_response" when the call id, `livekit_url` or `token` is missing.
PlacedCall placedCallFromAnswer(const QJsonObject &answer, const QString &memberId);

// The member list ("/voice/contacts"): members found by name (search), and per member a direct
// chat, a video call and a voice call.
//
// startCall() places a call through the calls API (a callee who already rings the member is
// joined instead, with a 3-second snack bar saying so) and opens the in-call page on the root
// navigator; while that page is open the member being called is callingUserId and their call
// buttons are off. A failed placement shows userFacingErrorMessage of the failure. Without a
// calls client or a token nothing happens. openDirectChat() opens (or makes) the direct chat with
// the member and goes to its first branch in the channel screen; a failure shows
// supabaseErrorUserMessage. A failed search is shown as a snack bar too. Every step after a wait
// is skipped once this object is gone. Snack bars and navigation go through the application's
// root navigator and router; the container is read at each action.
class VoiceContactsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::voice_calls::VoiceUserSearchState *search READ search CONSTANT)
    Q_PROPERTY(QString callingUserId READ callingUserId NOTIFY callingUserIdChanged)
    Q_MOC_INCLUDE("features/voice_calls/ui/controllers/voice_user_search_state.h")

public:
    explicit VoiceContactsScreenState(QObject *parent = nullptr);
    explicit VoiceContactsScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~VoiceContactsScreenState() override;

    VoiceUserSearchState *search() const { return m_search; }
    QString callingUserId() const { return m_callingUserId; }

    Q_INVOKABLE void startCall(const QString &userId, const QString &name, bool video);
    Q_INVOKABLE void openDirectChat(const QString &userId, const QString &name);

Q_SIGNALS:
    void callingUserIdChanged();

private:
    static QCoro::Task<void> placeCall(QPointer<VoiceContactsScreenState> self, QString userId, QString name,
                                       bool video);
    static QCoro::Task<void> openChat(QPointer<VoiceContactsScreenState> self, QString userId, QString name);
    void setCallingUserId(const QString &id);

    state::ProviderContainer &m_container;
    VoiceUserSearchState *m_search;
    QString m_callingUserId;
};

} // namespace verta::voice_calls
