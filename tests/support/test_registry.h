#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace verta::testing {

// Several QtTest classes share one executable per area. Each class registers itself with
// VERTA_TEST_CLASS(Class); the shared main runs each in a process of its own (or only the one
// named by -class <name>).
using TestFactory = std::function<std::unique_ptr<QObject>()>;
bool registerTestClass(const char *name, TestFactory factory);

} // namespace verta::testing

#define VERTA_TEST_CLASS(Class)                                                                                        \
    static const bool verta_registered_##Class =                                                                       \
        ::verta::testing::registerTestClass(#Class, [] { return std::unique_ptr<QObject>(new Class); });
