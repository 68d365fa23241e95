/*
 * Opens the libraries listed in an environment variable so that they stay mapped; on systems other
 * than Linux it does nothing.
 */
#include "kept_libraries.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>
#include <cstdio>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace verta::testing {

void keepLibrariesLoaded()
{
#if defined(Q_OS_LINUX)
    const QByteArray paths = qgetenv("VERTA_TEST_KEEP_LOADED");
    for (const QByteArray &path : paths.split(':')) {
        // RTLD_NODELETE keeps a library mapped even when others close it, so the handle is not
        // needed. A failure is only printed.
        if (!path.isEmpty() && !dlopen(path.constData(), RTLD_LAZY | RTLD_NODELETE))
            std::fprintf(stderr, "[test] %s could not be kept loaded: %s\n", path.constData(), dlerror());
    }
#endif
}

} // namespace verta::testing
