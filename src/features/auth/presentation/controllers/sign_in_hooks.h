#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace verta::presentation {

// What the code screen runs after a verified code: the portal registration begun while signed
// out is completed, or the member's profile row made sure of. Installed by the registration layer;
// until then nothing runs.
using PendingRegistrationFinalizer = std::function<QCoro::Task<void>()>;
void setPendingRegistrationFinalizer(PendingRegistrationFinalizer finalizer);
QCoro::Task<void> finalizePendingRegistrationAfterAuth();

} // namespace verta::presentation
