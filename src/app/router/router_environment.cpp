/*
 * Holds the answers the router's redirect asks for, either as stored values or as functions called
 * on each question. Both kinds announce changes through the inherited changed() signal and can
 * fall back to the base class's cabinet title.
 */
#include "app/router/router_environment.h"

namespace verta::app {

RouterEnvironment::~RouterEnvironment() = default;

QString RouterEnvironment::cabinetTitle() const
{
    return QStringLiteral("Личный кабинет");
}

QString SettableRouterEnvironment::cabinetTitle() const
{
    return m_cabinetTitle.isEmpty() ? RouterEnvironment::cabinetTitle() : m_cabinetTitle;
}

void SettableRouterEnvironment::setLocaleInitialized(bool value)
{
    m_localeInitialized = value;
    // Sent even when the value is the same, and after the assignment, so that directly connected
    // slots already read the new answer.
    Q_EMIT changed();
}

void SettableRouterEnvironment::setOnboardingDone(bool value)
{
    m_onboardingDone = value;
    Q_EMIT changed();
}

void SettableRouterEnvironment::setSignedIn(bool value)
{
    m_signedIn = value;
    Q_EMIT changed();
}

FunctionRouterEnvironment::FunctionRouterEnvironment(std::function<bool()> localeInitialized,
                                                     std::function<bool()> onboardingDone,
                                                     std::function<bool()> signedIn,
                                                     std::function<QString()> cabinetTitle, QObject *parent)
    : RouterEnvironment(parent), m_localeInitialized(std::move(localeInitialized)),
      m_onboardingDone(std::move(onboardingDone)), m_signedIn(std::move(signedIn)),
      m_cabinetTitle(std::move(cabinetTitle))
{
}

QString FunctionRouterEnvironment::cabinetTitle() const
{
    // Only a missing function selects the default; an empty title that the function returns is
    // passed on unchanged.
    return m_cabinetTitle ? m_cabinetTitle() : RouterEnvironment::cabinetTitle();
}

} // namespace verta::app
