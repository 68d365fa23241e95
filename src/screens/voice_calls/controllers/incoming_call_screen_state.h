#pragma once

#include "features/voice_calls/data/incoming_calls.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::locale {
class AppLocaleController;
}
namespace verta::l10n {
class AppLocalizations;
}

namespace verta::voice_calls {

// The state of the full-screen page that offers one ringing call: the incoming calls' call on
// screen when the page is made (`callId`), whose caller the page binds on the IncomingCalls
// singleton while that call is the one on screen. It lets the member accept or decline; `busy` is true while either
// runs, and a second press while busy does nothing, so one call is accepted at most once from
// here. When the call's row leaves "ringing" (answered elsewhere, ended, missed) or is deleted,
// the call ends on this device and the page closes; a page shown while the member is already in
// a call closes the same way. Accept on a call that stopped ringing shows "Звонок
// уже завершён. Попросите перезвонить." and closes; otherwise the page closes and the pipeline
// accepts (it opens the in-call page); a failure shows "Не удалось принять звонок: <error>".
// Decline tells the server when it can (a failure is not shown), always ends the call on this
// device and closes. The back action closes the page without an answer: the call keeps ringing.
class IncomingCallScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString callId READ callId CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString acceptText READ acceptText CONSTANT)
    Q_PROPERTY(QString declineText READ declineText CONSTANT)

public:
    static constexpr int kSnackBarMs = 4000;

    explicit IncomingCallScreenState(QObject *parent = nullptr);
    IncomingCallScreenState(IncomingCallDeps deps, std::shared_ptr<IncomingCalls> incoming,
                            std::shared_ptr<locale::AppLocaleController> locale, QObject *parent = nullptr);
    ~IncomingCallScreenState() override;

    QString callId() const { return m_callId; }
    bool busy() const { return m_busy; }
    QString heading() const;
    QString question() const;
    QString acceptText() const;
    QString declineText() const;

    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();

Q_SIGNALS:
    void busyChanged();
    // The page should close (at most once).
    void closeRequested();
    void snackBarRequested(const QString &text, int durationMs);

private:
    void start();
    QCoro::Task<void> acceptTask();
    QCoro::Task<void> rejectTask();
    QCoro::Task<void> closeBecauseCallEnded();
    void setBusy(bool busy);
    void requestClose();
    const l10n::AppLocalizations &texts() const;

    IncomingCallDeps m_deps;
    std::shared_ptr<IncomingCalls> m_incoming;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    QString m_callId;
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace verta::voice_calls
