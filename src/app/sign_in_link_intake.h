#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace verta::auth {
class AuthPkceDeepLinkCoordinator;
class IncomingLinks;
} // namespace verta::auth

namespace verta::app {

// The links of this process's link source as the proof-key coordinator takes them.
std::shared_ptr<auth::IncomingLinks> processIncomingLinks();

// Feeds the links this instance receives (and the one it was started with) to sign-in: the
// back-end client completes callbacks with the code in the query, `coordinator` those with the
// code in the fragment. Called once the back-end client is initialised.
QCoro::Task<void> startSignInLinkIntake(auth::AuthPkceDeepLinkCoordinator &coordinator);

} // namespace verta::app
