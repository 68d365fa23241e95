#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace verta::auth {
class AuthPkceDeepLinkCoordinator;
class IncomingLinks;
} // namespace verta::auth

namespace verta::deeplink {
class DeepLinkSource;
}

namespace verta::app {

// The links of `source` as the proof-key coordinator takes them; the source must outlive them.
std::shared_ptr<auth::IncomingLinks> incomingLinksOf(deeplink::DeepLinkSource &source);

// Feeds the links `source` receives (and the one it was started with) to sign-in: the back-end
// client completes callbacks with the code in the query, `coordinator` those with the code in the
// fragment. Called once the back-end client is initialised; the intake lives as long as the
// object returned.
std::unique_ptr<QObject> startQueryCallbackIntake(deeplink::DeepLinkSource &source);
QCoro::Task<void> startSignInLinkIntake(auth::AuthPkceDeepLinkCoordinator &coordinator);

} // namespace verta::app
