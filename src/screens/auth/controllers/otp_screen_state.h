#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/state/provider_container.h"

namespace verta::presentation {

// The six-digit code screen: verifies the code for `email`, completes a pending portal
// registration, then leads home. Messages and navigation are skipped once the screen is gone.
class OtpScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Where the confirmation of a verified code is shown. The sign-in itself sends the router
    // home, which may close this screen before the pending registration is done, so the
    // confirmation goes to the application's snack bar rather than through the screen.
    Q_PROPERTY(QObject *snackBarHost READ snackBarHost WRITE setSnackBarHost NOTIFY snackBarHostChanged)

public:
    explicit OtpScreenState(QObject *parent = nullptr);
    OtpScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    static constexpr int codeLength = 6;

    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString code() const { return m_code; }
    // The field takes at most six characters.
    void setCode(const QString &v);
    bool busy() const { return m_busy; }
    QObject *snackBarHost() const { return m_snackBarHost; }
    void setSnackBarHost(QObject *host);

    Q_INVOKABLE void verify();
    QCoro::Task<void> runVerify();

Q_SIGNALS:
    void emailChanged();
    void codeChanged();
    void busyChanged();
    void snackBarHostChanged();
    void message(const QString &text);
    void replaceLocation(const QString &location);

private:
    void setBusy(bool v);

    state::ProviderContainer &m_container;
    QString m_email;
    QString m_code;
    bool m_busy = false;
    QPointer<QObject> m_snackBarHost;
};

} // namespace verta::presentation
