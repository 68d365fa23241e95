#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::locale {

class AppLocaleController;

// The first-run language choice. The marked option starts at the language shown before the
// onboarding (the system rule); the screen's own texts are in that language whatever option is
// marked. Continue stores the marked language as the choice (the interface switches and the router
// moves on by itself); the locale controller's languageChosen tells the rest of the application
// (the composition root writes it into the profile).
class LocaleOnboardingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedCode READ selectedCode WRITE select NOTIFY selectedCodeChanged)
    Q_PROPERTY(QString textsLocaleName READ textsLocaleName NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
    Q_PROPERTY(QString continueLabel READ continueLabel NOTIFY textsChanged)
    // [{code, title}] in the order "en", "ru", "kk", each titled in its own language.
    Q_PROPERTY(QVariantList options READ options CONSTANT)

public:
    // Over the application container's locale controller (appLocaleControllerProvider).
    explicit LocaleOnboardingController(QObject *parent = nullptr);
    LocaleOnboardingController(std::shared_ptr<AppLocaleController> controller, QObject *parent = nullptr);

    QString selectedCode() const { return m_selectedCode; }
    QString textsLocaleName() const { return m_textsLocale; }
    QString title() const;
    QString hint() const;
    QString continueLabel() const;
    QVariantList options() const;

    // Marks an option ("en", "ru" or "kk"; anything else is ignored).
    Q_INVOKABLE void select(const QString &code);
    // The continue button: runs submit() in the background.
    Q_INVOKABLE void continueOnboarding();
    // Stores the marked language as the choice and emits `completed`. A failure to store emits
    // `failed` and leaves everything as it was.
    QCoro::Task<> submit();

Q_SIGNALS:
    void selectedCodeChanged();
    void textsChanged();
    void failed(const QString &errorText);
    void completed();

private:
    void refreshTexts();

    std::shared_ptr<AppLocaleController> m_controller;
    QString m_selectedCode;
    QString m_textsLocale;
};

} // namespace verta::locale
