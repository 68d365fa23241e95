#pragma once

class QQmlEngine;

namespace verta::app {

// Registers the C++ types of the "Verta" QML module (the library is static, so the generated
// registration is called explicitly) and makes the module importable by `engine`.
void prepareQmlEngine(QQmlEngine &engine);

} // namespace verta::app
