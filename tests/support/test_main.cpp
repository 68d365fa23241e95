#include "kept_libraries.h"
#include "platform/log/log.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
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

namespace {

// Runs each class in a process of its own, the same program with "-class <name>" and the other
// arguments: QtTest keeps state from one qExec to the next (a class that skipped in its
// initTestCase made the next class run no test at all), and a crash ends only its own class.
int runEachClassApart(const QStringList &args)
{
    int failures = 0;
    for (const auto &entry : verta::testing::entries()) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("-class"), QString::fromLatin1(entry.name)} + args.mid(1));
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "[test] %s failed (%s)\n", entry.name,
                         child.exitStatus() == QProcess::NormalExit ? "failures" : "crashed");
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    verta::testing::keepLibrariesLoaded();
    // Diagnostics written outside a test class's run keep their area prefix; within one, QtTest
    // takes Qt's messages, and a LogCapture puts the handler back in front of it.
    verta::log::installHandler();
    bool named = false;
    for (int i = 1; i < argc; ++i)
        named = named || qstrcmp(argv[i], "-class") == 0;
    if (!named && verta::testing::entries().size() > 1) {
        QCoreApplication app(argc, argv);
        return runEachClassApart(app.arguments());
    }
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
