#pragma once

class QQmlEngine;

namespace verta::app {

// Registers the C++ types of the application's QML modules (the libraries are static, so the
// generated registrations are called explicitly), tells the screen registry where the screens of
// each feature lie and the QML navigation which router is the application's, and makes the
// modules importable by `engine`. "Verta", the root view's module, imports all the others: a
// document that imports it sees every type.
void prepareQmlEngine(QQmlEngine &engine);

} // namespace verta::app
