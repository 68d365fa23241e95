#pragma once

namespace verta::app {

// The process entry: prepares the toolkit, runs the launch sequence and the event loop.
int runApplication(int argc, char *argv[]);

} // namespace verta::app
