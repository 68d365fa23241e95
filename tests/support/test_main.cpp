#include "test_registry.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <vector>

namespace verta::testing {

namespace {
struct Entry {
    const char *name;
    TestFactory factory;
};
std::vector<Entry> &entries()
{
    static std::vector<Entry> e;
    return e;
}
} // namespace

bool registerTestClass(const char *name, TestFactory factory)
{
    entries().push_back({name, std::move(factory)});
    return true;
}

} // namespace verta::testing

int main(int argc, char *argv[])
{
    // A store or file a test did not give its own lands in Qt's test folders, never in the
    // member's configuration.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QString only;
    const qsizetype at = args.indexOf(QStringLiteral("-class"));
    if (at >= 0 && at + 1 < args.size()) {
        only = args.at(at + 1);
        args.remove(at, 2);
    }
    int failures = 0;
    for (const auto &entry : verta::testing::entries()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        auto object = entry.factory();
        failures += QTest::qExec(object.get(), args);
    }
    return failures == 0 ? 0 : 1;
}
