#pragma once

#include <QObject>
#include <functional>

namespace verta::app {

// What the redirect reads: whether the locale controller has loaded its preferences, whether the
// first-run language choice is done, and whether a member is signed in; and the localised title of
// the cabinet page ("Личный кабинет" unless the environment knows the language). `changed()` fires
// on every notification of the locale controller and on every sign-in state event; the router then
// runs its redirect again for the current location and pages shown take their titles anew.
class RouterEnvironment : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~RouterEnvironment() override;

    virtual bool localeInitialized() const = 0;
    virtual bool onboardingDone() const = 0;
    virtual bool signedIn() const = 0;
    virtual QString cabinetTitle() const;

Q_SIGNALS:
    void changed();
};

// An environment whose answers are set directly; each setter notifies (tests, and any caller that
// mirrors the real state into it).
class SettableRouterEnvironment : public RouterEnvironment {
    Q_OBJECT

public:
    using RouterEnvironment::RouterEnvironment;

    bool localeInitialized() const override { return m_localeInitialized; }
    bool onboardingDone() const override { return m_onboardingDone; }
    bool signedIn() const override { return m_signedIn; }
    QString cabinetTitle() const override;

    void setLocaleInitialized(bool value);
    void setOnboardingDone(bool value);
    void setSignedIn(bool value);
    // An empty title: the default one. Does not notify (notifyChanged() does).
    void setCabinetTitle(const QString &title) { m_cabinetTitle = title; }
    // Notifies without a change (a token refresh, a language change).
    void notifyChanged() { Q_EMIT changed(); }

private:
    bool m_localeInitialized = false;
    bool m_onboardingDone = false;
    bool m_signedIn = false;
    QString m_cabinetTitle;
};

// An environment that asks functions for its answers; whoever binds it to the real sources
// connects their change signals to `notifyChanged()`.
class FunctionRouterEnvironment : public RouterEnvironment {
    Q_OBJECT

public:
    FunctionRouterEnvironment(std::function<bool()> localeInitialized, std::function<bool()> onboardingDone,
                              std::function<bool()> signedIn, std::function<QString()> cabinetTitle = {},
                              QObject *parent = nullptr);

    bool localeInitialized() const override { return m_localeInitialized && m_localeInitialized(); }
    bool onboardingDone() const override { return m_onboardingDone && m_onboardingDone(); }
    bool signedIn() const override { return m_signedIn && m_signedIn(); }
    QString cabinetTitle() const override;

public Q_SLOTS:
    void notifyChanged() { Q_EMIT changed(); }

private:
    std::function<bool()> m_localeInitialized;
    std::function<bool()> m_onboardingDone;
    std::function<bool()> m_signedIn;
    std::function<QString()> m_cabinetTitle;
};

} // namespace verta::app
