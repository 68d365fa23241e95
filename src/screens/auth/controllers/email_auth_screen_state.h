#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/network/connectivity.h"
#include "platform/state/provider_container.h"

namespace verta::presentation {

// The state of the sign-in screen: three modes (password sign-in, sign-up, e-mail link), the
// two fields with their errors (checked only on submit), the remember box, the busy flag, and the
// stored-password button offered while the device seems offline. Results come back as
// `message` (a snack bar) and `replaceLocation` (the router); both are skipped once the screen
// that owns this state is gone. A protected storage that cannot be reached fails no sign-in and
// holds none up: the session and the remembered pair are stored behind it, and when they could
// not be, one message says that the sign-in (and the password) will not be kept (through
// `snackBarHost` when set, since the router leads a signed-in member away from this screen). A
// remembered pair that cannot be read is reported like the sign-in's other failures
// ("Произошла непредвиденная ошибка: " and the error's text).
class EmailAuthScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldsChanged)
    Q_PROPERTY(bool signUpMode READ signUpMode NOTIFY modeChanged)
    Q_PROPERTY(bool emailLinkMode READ emailLinkMode NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY modeChanged)
    Q_PROPERTY(QString linkToggleText READ linkToggleText NOTIFY modeChanged)
    Q_PROPERTY(QString signUpToggleText READ signUpToggleText NOTIFY modeChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(bool storedPasswordButtonVisible READ storedPasswordButtonVisible NOTIFY offlineChanged)
    Q_PROPERTY(bool hasStoredPassword READ hasStoredPassword NOTIFY offlineChanged)
    Q_PROPERTY(QString storedPasswordButtonText READ storedPasswordButtonText NOTIFY offlineChanged)
    Q_PROPERTY(QObject *snackBarHost READ snackBarHost WRITE setSnackBarHost NOTIFY snackBarHostChanged)

public:
    explicit EmailAuthScreenState(QObject *parent = nullptr);
    // Reads the providers of `container` (the application's unless given).
    EmailAuthScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v);
    bool remember() const { return m_remember; }
    void setRemember(bool v);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    bool signUpMode() const { return m_signUp; }
    bool emailLinkMode() const { return m_emailLink; }
    bool busy() const { return m_busy; }
    QString title() const;
    QString mainButtonText() const;
    QString linkToggleText() const;
    QString signUpToggleText() const;
    bool offline() const { return m_connectivity->offline(); }
    bool storedPasswordButtonVisible() const { return !m_emailLink && !m_signUp && offline(); }
    bool hasStoredPassword() const { return m_hasStoredPassword; }
    QString storedPasswordButtonText() const;
    // What shows a message that outlives the screen (the root navigator: showSnackBarText).
    QObject *snackBarHost() const { return m_snackBarHost; }
    void setSnackBarHost(QObject *host);

    // The errors of the form's fields; both empty when it may be sent.
    static QString validateEmail(const QString &email);
    static QString validatePassword(const QString &password);

    Q_INVOKABLE void toggleEmailLink();
    Q_INVOKABLE void toggleSignUp();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void signInWithStoredCredentials();

    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runStoredCredentialsSignIn();

Q_SIGNALS:
    void fieldsChanged();
    void modeChanged();
    void busyChanged();
    void offlineChanged();
    void snackBarHostChanged();
    void message(const QString &text);
    void replaceLocation(const QString &location);

private:
    void setBusy(bool v);
    bool validate();
    void showError(std::exception_ptr error);
    void watchProviders();

    state::ProviderContainer &m_container;
    QPointer<QObject> m_snackBarHost;
    std::shared_ptr<network::Connectivity> m_connectivity;
    state::Subscription m_storedSub;
    QString m_email;
    QString m_password;
    QString m_emailError;
    QString m_passwordError;
    bool m_signUp = false;
    bool m_emailLink = false;
    bool m_busy = false;
    bool m_remember = false;
    bool m_hasStoredPassword = false;
};

} // namespace verta::presentation
