#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

namespace verta::async {

// Completes after `duration` on the event loop.
QCoro::Task<void> delay(std::chrono::milliseconds duration);

// Runs `work` and waits for it at most `bound`. Returns true when it finished within the bound
// (rethrowing its failure, if any) and false on the time-out. Work that overruns is not
// cancelled: it goes on in the background and its late result or failure is dropped.
QCoro::Task<bool> awaitWithin(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds bound);

// Starts `work` without waiting for it; a failure is handed to `onError` (when given) and never
// escapes into the event loop.
void fireAndForget(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError = {});

} // namespace verta::async
