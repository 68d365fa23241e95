#include "app/router/router_environment.h"

namespace verta::app {

RouterEnvironment::~RouterEnvironment() = default;

void SettableRouterEnvironment::setLocaleInitialized(bool value)
{
    m_localeInitialized = value;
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
                                                     std::function<bool()> signedIn, QObject *parent)
    : RouterEnvironment(parent)
    , m_localeInitialized(std::move(localeInitialized))
    , m_onboardingDone(std::move(onboardingDone))
    , m_signedIn(std::move(signedIn))
{
}

} // namespace verta::app
