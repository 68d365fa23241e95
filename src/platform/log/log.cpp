/*
 * Sends the program's own log messages to stderr and leaves the others, and fatal ones, to the
 * handler found at installation. Qt's messages come through handle, which adds the prefix, while
 * line() reaches write directly; both end under g_mutex.
 */
#include "platform/log/log.h"

#include "platform/errors/errors.h"

#include <QMutex>

#include <atomic>
#include <cstdio>

namespace verta::log {

namespace {
Sink g_sink = nullptr;
QMutex g_mutex; // lines may come from worker threads: one at a time, whole
std::atomic<QtMessageHandler> g_previous{nullptr};

void write(const QString &whole)
{
    // A line may quote an answer of a server: one line stays a line, not a megabyte.
    const QString text = boundedText(whole, kLogLineLimit);
    const QMutexLocker lock(&g_mutex);
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Runs with g_mutex held, which is not recursive: a sink must not log to a "verta." category
    // or call setSink.
    if (g_sink)
        g_sink(text);
}

constexpr QLatin1String kOurs("verta.");

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (type == QtFatalMsg || !category.startsWith(kOurs)) {
        if (const QtMessageHandler previous = g_previous.load())
            previous(type, context, message);
        return;
    }
    write(QLatin1Char('[') + areaPrefix(category) + QStringLiteral("] ") + message);
}
} // namespace

QString areaPrefix(QLatin1String categoryName)
{
    const QLatin1String area = categoryName.startsWith(kOurs) ? categoryName.mid(kOurs.size()) : categoryName;
    if (area == QLatin1String("secure_storage"))
        return QStringLiteral("secure-storage");
    return QString(area);
}

void installHandler()
{
    const QMutexLocker lock(&g_mutex);
    const QtMessageHandler previous = qInstallMessageHandler(&handle);
    // A repeated call gets handle itself back; storing that would make it forward to itself
    // without end.
    if (previous != &handle)
        g_previous.store(previous);
}

void line(const QLoggingCategory &category, const QString &whole)
{
    if (!category.isInfoEnabled())
        return;
    write(whole);
}

void setSink(Sink sink)
{
    // Must come before the lock below, because installHandler takes the same mutex.
    if (sink)
        installHandler();
    const QMutexLocker lock(&g_mutex);
    g_sink = sink;
}

} // namespace verta::log
