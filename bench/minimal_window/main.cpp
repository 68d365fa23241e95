#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Prints the time from VERTA_BENCH_T0 (ns since the epoch, set by the runner just before it
// started this process) to the first frame of the window, then ends the process at once (from the
// thread that swapped the frame, before anything queued behind it runs), as the application does.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/VertaBenchMinimal/minimal_window/MinimalWindow.qml")));
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            const qint64 t0 = qgetenv("VERTA_BENCH_T0").toLongLong();
            const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            std::printf("first-frame-ms=%.1f\n", t0 ? double(now - t0) / 1e6 : -1.0);
            std::fflush(stdout);
            std::_Exit(0);
        },
        Qt::DirectConnection);
    return app.exec();
}
