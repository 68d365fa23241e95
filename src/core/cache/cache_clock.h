#pragma once

#include <QDateTime>
#include <functional>

namespace verta::cache {

// The device clock the caches stamp their writes with; tests pass a fixed one.
using Clock = std::function<QDateTime()>;

inline Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace verta::cache
