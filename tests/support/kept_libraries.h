#pragma once

namespace verta::testing {

// The leak checker reports at exit what the system's libraries still hold, and the libraries it
// names there are suppressed (scripts/sanitize-suppressions.txt). The software OpenGL driver is
// unloaded when a window's display connection closes, before that report, so its allocations came
// without a library name to match. The libraries VERTA_TEST_KEEP_LOADED names (colon-separated,
// set by scripts/sanitize.sh) stay loaded until the process ends. Every test program's main calls
// this first.
void keepLibrariesLoaded();

} // namespace verta::testing
