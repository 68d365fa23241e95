/*
 * Routes log lines into one static list that all captures share: a new capture empties it and
 * destroying one removes the sink, so two captures must not overlap.
 */
#include "test_support.h"

#include "platform/log/log.h"

namespace verta::testing {

namespace {
QStringList &captured()
{
    static QStringList l;
    return l;
}
void sink(const QString &line)
{
    captured().append(line);
}
} // namespace

LogCapture::LogCapture()
{
    captured().clear();
    log::setSink(&sink);
}

LogCapture::~LogCapture()
{
    log::setSink(nullptr);
}

QStringList LogCapture::lines() const
{
    return captured();
}

bool LogCapture::contains(const QString &fragment) const
{
    for (const QString &l : captured())
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    captured().clear();
}

} // namespace verta::testing
