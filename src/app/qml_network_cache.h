#pragma once

#include <QString>

class QQmlEngine;

namespace verta::app {

// Gives the engine's network access (pictures of news, events and profiles) a disk cache in the
// application's cache folder ("<cache>/network"), unless the engine already has a factory.
void installQmlNetworkDiskCache(QQmlEngine &engine);

// Where that cache lives.
QString qmlNetworkCacheDirectory();

} // namespace verta::app
