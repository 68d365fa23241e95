#pragma once

#include <QCoro/QCoroTask>

namespace verta::app {

// Feeds the links this instance receives (and the one it was started with) to sign-in: the
// back-end client completes callbacks with the code in the query, the proof-key coordinator
// those with the code in the fragment. Called once the back-end client is initialised.
QCoro::Task<void> startSignInLinkIntake();

} // namespace verta::app
