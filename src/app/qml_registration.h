#pragma once

class QQmlEngine;

namespace verta::app {

// Registers the C++ types of the base QML modules (platform, theme, core) and leaves the others to
// be registered when first imported, tells the screen registry where the screens of each feature
// lie and the QML navigation which router is the application's, and makes the modules importable
// by `engine`. Each document imports the modules whose types it uses.
void prepareQmlEngine(QQmlEngine &engine);

} // namespace verta::app
