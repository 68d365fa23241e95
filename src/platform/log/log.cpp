#include "platform/log/log.h"

#include "platform/errors/errors.h"

#include <QMutex>

#include <cstdio>

namespace verta::log {

namespace {
Sink g_sink = nullptr;
QMutex g_mutex; // lines may come from worker threads: one at a time, whole
} // namespace

void line(const QLoggingCategory &category, const QString &whole)
{
    if (!category.isInfoEnabled())
        return;
    // A line may quote an answer of a server: one line stays a line, not a megabyte.
    const QString text = boundedText(whole, kLogLineLimit);
    const QMutexLocker lock(&g_mutex);
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (g_sink)
        g_sink(text);
}

void setSink(Sink sink)
{
    const QMutexLocker lock(&g_mutex);
    g_sink = sink;
}

} // namespace verta::log
