#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The page shown while the e-mailed sign-in link is pending: a signed-in event that carries a
// session (whether the back-end client or the deep-link coordinator completed the link) leads
// home; the member may also go to the code screen or back to change the address.
class EmailLinkPendingScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)

public:
    explicit EmailLinkPendingScreenState(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);

    // "/otp?email=<email>".
    Q_INVOKABLE QString codeLocation() const;
    Q_INVOKABLE void openCodeScreen();
    Q_INVOKABLE void changeAddress();

Q_SIGNALS:
    void emailChanged();
    void replaceLocation(const QString &location);

private:
    QString m_email;
};

} // namespace verta::presentation
