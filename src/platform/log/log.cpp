#include "platform/log/log.h"

#include <cstdio>

namespace verta::log {

namespace {
Sink g_sink = nullptr;
}

void line(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (g_sink)
        g_sink(text);
}

void setSink(Sink sink) { g_sink = sink; }

} // namespace verta::log
