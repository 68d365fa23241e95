#pragma once

#include <QString>
#include <QStringList>

namespace verta::testing {

// Collects the diagnostic lines written through verta::log while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();
};

} // namespace verta::testing
