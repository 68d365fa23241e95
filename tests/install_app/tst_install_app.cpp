// The installed program: `cmake --install` of the built tree into a fresh prefix gives a program
// that runs from there with nothing of the build tree or of a home folder (its run path, its
// desktop entry with the link scheme, no recorded path), and whose media core, loaded from the
// installed library folder, carries a tone to the other side of a room. Started with a fresh home
// folder and pointed at a stand-in back end at run time, the installed program is signed in on its
// screens by the display's own key and mouse events and places a voice call from them, whose room
// it joins through the installed core: the tone of the system's microphone is heard on the other
// side. A core that is missing or damaged ends a call with the connection-failure text and a log
// line naming the file.
#include "auth_module.h"
#include "await_task.h"
#include "calls_module.h"
#include "core/errors/error_texts.h"
#include "kept_libraries.h"
#include "platform/mediaroom/livekit_room.h"
#include "platform/log/log.h"
#include "platform/mediaroom/media_room_provider.h"
#include "real_media.h"
#include "rest_module.h"
#include "screen_twin.h"
#include "standin_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QUuid>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace verta;
using namespace verta::mediaroom;

namespace {

constexpr double kToneHz = 520.0;
// The tone of the installed program's microphone (the test's sound server).
constexpr int kMicrophoneToneHz = 660;
const QString kCaller = QStringLiteral("alexey.smirnov@example.com");
const QString kCallerId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kCallee = QStringLiteral("maria.ivanova@example.com");
const QString kCalleeId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kConnectionText = QStringLiteral("Не удалось установить соединение. Повторите позже.");

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr, int limitMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    process.waitForFinished(limitMs);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many colours a picture holds (a blank or black window: one or two).
int distinctColours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// A room joined through the core this process loads, its failure as the member sees it:
// the child mode of this program (`--join-with-core <core>`), so that each run loads afresh.
int joinWithCore()
{
    QString why;
    std::shared_ptr<MediaRoomFactory> factory = makeLiveKitRoomFactory(&why);
    if (!factory)
        factory = makeUnavailableMediaRoomFactory(why);
    auto room = factory->createRoom();
    try {
        testing::await(room->connect(QStringLiteral("ws://127.0.0.1:9"), QStringLiteral("token")),
                       std::chrono::seconds(20));
        std::printf("joined\n");
    } catch (...) {
        std::printf("shown: %s\n", qPrintable(mediaConnectErrorMessage(std::current_exception())));
    }
    return 0;
}

// The environment of the installed program: a fresh home and runtime folder, nothing of the
// build's (no core named, no preference file given), the platform of the display.
QProcessEnvironment programEnvironment(const QString &home, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "VERTA_LIVEKIT_CORE",
                             "VERTA_BUILD_DIR", "VERTA_PREFS_FILE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// A sound server of the test's own (PulseAudio, which the media backend's audio devices go
// through): a silent output and, as the default input, a sine tone. The tone plays into an output
// of its own whose monitor is offered as an ordinary input (the media backend lists no monitor
// among the inputs, and a generated input of the server's hands its sound over in pieces of two
// seconds, where a microphone gives one every 50 ms).
class ToneSoundServer {
public:
    ~ToneSoundServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
    // Empty when it runs; otherwise why not.
    QString start(int hz)
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (binary.isEmpty())
            return QStringLiteral("the sound server is not installed (scripts/install-deps.sh)");
        QFile script(m_dir.filePath(QStringLiteral("tone.pa")));
        if (!script.open(QIODevice::WriteOnly))
            return QStringLiteral("FAIL: the sound server's script cannot be written");
        script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=speaker\n"
                                    "load-module module-null-sink sink_name=tone rate=48000\n"
                                    "load-module module-sine sink=tone frequency=%2\n"
                                    "load-module module-remap-source source_name=microphone master=tone.monitor\n"
                                    "set-default-sink speaker\nset-default-source microphone\n")
                         .arg(socket())
                         .arg(hz)
                         .toUtf8());
        script.close();
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(binary, {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                                "--use-pid-file=no", "--disable-shm=yes"});
        if (!m_server.waitForStarted())
            return QStringLiteral("FAIL: the sound server did not start");
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket()) || m_server.state() == QProcess::NotRunning; },
                             30000)
            || !QFileInfo::exists(socket()))
            return QStringLiteral("FAIL: the sound server did not listen: ")
                   + QString::fromLocal8Bit(m_server.readAll());
        return {};
    }
    QString address() const { return QStringLiteral("unix:") + socket(); }

private:
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }

    QTemporaryDir m_dir;
    QProcess m_server;
};

// A JSON request to the stand-in as another client makes it; the answer's object (empty when
// there is none).
QJsonObject post(const QString &url, const QString &bearer, const QJsonObject &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", "install-anon-key");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// The display's own input and pictures (xdotool and ImageMagick on the virtual display).
QString xdotool(const QStringList &args, int *exitCode = nullptr)
{
    return run(QStringLiteral("xdotool"), args, exitCode, 20000).trimmed();
}

// What the display shows of the installed program's window, read by this process's own
// connection to the display (a grabbing tool started for each picture hung at times).
QImage windowPicture(const QString &window)
{
    bool ok = false;
    const WId id = window.toULongLong(&ok);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen)
        return {};
    return screen->grabWindow(id).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels of `rect` in which the two pictures differ visibly (1 where either
// picture does not cover it).
double differingShare(const QImage &a, const QImage &b, const QRect &rect)
{
    if (!a.rect().contains(rect) || !b.rect().contains(rect) || rect.isEmpty())
        return 1;
    int differing = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++differing;
        }
    return double(differing) / (rect.width() * rect.height());
}

// The callee's side of a call, in a process of its own so that the core it loads runs in the
// network namespace it was started in: the child mode `--hear-call <url> <token> <identity> <hz>`
// joins the room through the core of VERTA_LIVEKIT_CORE, waits for the identity's sound and
// prints the share at the frequency of the best second of it and that second's RMS ("heard <share>
// <rms> (<what was heard>)", testing::listenForTone), or what went wrong; it leaves the room once
// its input is closed.
int hearCall(const QStringList &args)
{
    QString missing;
    auto recorder = std::make_shared<testing::Recorder>();
    auto factory =
        makeLiveKitRoomFactory(&missing, {[] { return std::make_unique<testing::ToneInput>(kToneHz); }, recorder, {}});
    if (!factory) {
        std::printf("no core: %s\n", qPrintable(missing));
        return 1;
    }
    auto room = factory->createRoom();
    try {
        testing::await(room->connect(args.value(0), args.value(1)), std::chrono::seconds(20));
    } catch (const std::exception &e) {
        std::printf("not joined: %s\n", e.what());
        return 1;
    }
    auto &heard = recorder->heard[args.value(2)];
    if (!QTest::qWaitFor([&] { return testing::rms(heard.mid(std::max<qsizetype>(0, heard.size() - 4800))) > 0.05; },
                         30000)) {
        std::printf("silent\n");
        return 1;
    }
    const double hz = args.value(3).toDouble();
    const testing::HeardTone tone = testing::listenForTone(heard, hz);
    if (!tone.failure.isEmpty()) {
        std::printf("cut off: %s\n", qPrintable(tone.failure));
        return 1;
    }
    std::printf("heard %f %f (%s)\n", tone.share, tone.level, qPrintable(tone.summary(hz)));
    std::fflush(stdout);
    // In the room until the test has looked at the caller's screen (it closes our input then).
    QFile input;
    if (input.open(stdin, QIODevice::ReadOnly))
        input.readAll();
    testing::await(room->disconnect(), std::chrono::seconds(10));
    return 0;
}

} // namespace

class TstInstallApp : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;
    QString m_buildDir = qEnvironmentVariable("VERTA_BUILD_DIR");

    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString installedCore() const
    {
        return installed(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/" VERTA_LIVEKIT_CORE_NAME));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!m_buildDir.isEmpty(), "VERTA_BUILD_DIR names the build tree");
        int code = 0;
        const QString said =
            run(QStringLiteral(VERTA_CMAKE_COMMAND),
                {QStringLiteral("--install"), m_buildDir, QStringLiteral("--prefix"), m_prefix.path()}, &code);
        QVERIFY2(code == 0, qPrintable(said));
        QVERIFY2(QFileInfo(installed(QStringLiteral("bin/verta"))).isExecutable(), qPrintable(said));
    }

    // What was installed, and that none of it leads back to the build or to a home folder.
    void layout()
    {
        QVERIFY(QFileInfo::exists(installedCore()));
        QCOMPARE(QCryptographicHash::hash(contentOf(installedCore()), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(contentOf(qEnvironmentVariable("VERTA_LIVEKIT_CORE")),
                                          QCryptographicHash::Sha256));
        QVERIFY(QFileInfo::exists(installed(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/libverta_napi_stubs.so"))));
        QVERIFY(
            QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/com.example.verta.svg"))));

        const QString entry =
            QString::fromUtf8(contentOf(installed(QStringLiteral("share/applications/com.example.verta.desktop"))));
        QVERIFY2(entry.contains(QStringLiteral("\nExec=") + installed(QStringLiteral("bin/verta"))
                                + QStringLiteral(" %u\n")),
                 qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/com.example.verta;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=com.example.verta\n")));

        const QString dynamic =
            run(QStringLiteral("readelf"), {QStringLiteral("-d"), installed(QStringLiteral("bin/verta"))});
        QVERIFY2(dynamic.contains(QStringLiteral("(RUNPATH)            Library runpath: [$ORIGIN/../lib/verta]")),
                 qPrintable(dynamic));

        // No installed file names the build tree, the sources or a home folder (the program's
        // debug information stays in the build, beside it). An instrumented build's sanitizer
        // records name the source file of every global variable, so there only the home folder
        // is looked for.
        QList<QByteArray> foreign{(QDir::homePath() + QLatin1Char('/')).toUtf8()};
        if (!VERTA_SANITIZED)
            foreign << QFileInfo(m_buildDir).canonicalFilePath().toUtf8() << QByteArrayLiteral(VERTA_SOURCE_DIR);
        QDirIterator files(m_prefix.path(), QDir::Files, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String(".node")))
                continue; // the core as published, checked by its digest above
            ++seen;
            const QByteArray bytes = contentOf(path);
            for (const QByteArray &name : foreign)
                QVERIFY2(!bytes.contains(name), qPrintable(path + QStringLiteral(" names ") + QString::fromUtf8(name)));
        }
        QCOMPARE(seen, 4); // the program, the stand-ins, the desktop entry, the icon
    }

    // The installed program starts on the display with a fresh home folder: it comes up (its
    // push set-up at launch logs its line), draws its first screen (the display's picture, saved
    // under the build folder's screenshots, is more than a blank window), registers the link
    // scheme for the installed executable in that home, and is still running after that.
    void installedProgramRuns()
    {
        QTemporaryDir home;
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess program;
        program.setProcessEnvironment(programEnvironment(home.path(), runtime.path()));
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(installed(QStringLiteral("bin/verta")), {});
        QVERIFY(program.waitForStarted());
        QByteArray said;
        const QString registration =
            home.filePath(QStringLiteral(".local/share/applications/com.example.verta.desktop"));
        const bool up = QTest::qWaitFor(
            [&] {
                said += program.readAll();
                return said.contains("[fcm] Firebase") && QFileInfo::exists(registration);
            },
            60000);
        QVERIFY2(up, said.constData());
        const QString shot = m_buildDir + QStringLiteral("/screenshots/install_app_installed_program.png");
        QDir().mkpath(QFileInfo(shot).absolutePath());
        int colours = 0;
        const bool drawn = QTest::qWaitFor(
            [&] {
                run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
                colours = distinctColours(QImage(shot));
                return colours > 20;
            },
            30000);
        QVERIFY2(drawn, qPrintable(QStringLiteral("%1 colours on the display (%2)").arg(colours).arg(shot)));
        QTest::qWait(1000); // a while in which the drawn program may not end
        said += program.readAll();
        QVERIFY2(program.state() == QProcess::Running, said.constData());
        QVERIFY2(QString::fromUtf8(contentOf(registration)).contains(installed(QStringLiteral("bin/verta"))),
                 contentOf(registration).constData());
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    }

    // The installed program, pointed at a stand-in back end through its run-time settings, with a
    // fresh home folder: the language is chosen and a demo member signs in on its screens by the
    // display's key and mouse events (the stand-in then holds his session, and the signed-in
    // window is saved under the build folder's screenshots); then, in a network namespace of the
    // test's own with the media server, he calls another member from the messenger hub's member
    // list and joins the call's room through the installed core; the test answers for the callee
    // through the calls API, joins with a core of its own and hears the tone of the system's
    // microphone. (A video meeting is not joined here: the display has no camera, and a meeting
    // is joined with the camera on.)
    void installedProgramSignsInAndCalls()
    {
        for (const char *tool : {"xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh)").arg(tool)));

        // The media part needs its own network namespace (libwebrtc gathers no loopback
        // candidates); entered first, so that everything below runs inside it, and left for the
        // test's own at the end.
        const int ownNetwork = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const auto backHome = qScopeGuard([ownNetwork] {
            if (ownNetwork >= 0 && setns(ownNetwork, CLONE_NEWNET) == 0)
                ::close(ownNetwork);
        });
        const standin::MediaRoomSettings media{QStringLiteral("ws://10.231.12.1:7880"),
                                               QStringLiteral("install-ui-key"),
                                               QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};
        testing::MediaNamespace netns(QStringLiteral("verta-instui-"), 12);
        QString noMedia = netns.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), media.apiKey, media.apiSecret);
        if (noMedia.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(noMedia));
        ToneSoundServer sound;
        if (noMedia.isEmpty()) {
            QCOMPARE(netns.url(), media.url);
            noMedia = sound.start(kMicrophoneToneHz);
            if (noMedia.startsWith(QStringLiteral("FAIL")))
                QFAIL(qPrintable(noMedia));
        }

        standin::StandinServer server;
        QVERIFY(server.listen(0));
        if (noMedia.isEmpty())
            standin::CallsModule::of(&server)->setMediaRoom(media);
        auto *auth = standin::AuthModule::of(server);

        testing::ScreenTwin twin;
        QVERIFY2(twin.start(), qPrintable(twin.error()));

        QTemporaryDir home;
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = programEnvironment(home.path(), runtime.path());
        env.insert(QStringLiteral("VERTA_SUPABASE_URL"), server.supabaseUrl());
        env.insert(QStringLiteral("VERTA_SUPABASE_ANON_KEY"), QStringLiteral("install-anon-key"));
        env.insert(QStringLiteral("VERTA_DIRECTUS_URL"), server.directusUrl());
        env.insert(QStringLiteral("VERTA_BRAKMOOR_WEB_BASE_URL"), server.baseUrl());
        env.insert(QStringLiteral("VERTA_ECOSYSTEM_API_BASE_URL"), server.baseUrl() + QStringLiteral("/ecosystem"));
        if (noMedia.isEmpty())
            env.insert(QStringLiteral("PULSE_SERVER"), sound.address());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(installed(QStringLiteral("bin/verta")), {});
        QVERIFY(program.waitForStarted());
        QByteArray said;
        // What the program said is kept beside the build's screenshots (a failure's message is cut).
        const auto cleanUp = qScopeGuard([&] {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
            QFile log(m_buildDir + QStringLiteral("/install_app_program.log"));
            if (log.open(QIODevice::WriteOnly))
                log.write(said + program.readAll());
        });

        // The installed program's window, at the twin's size, in the display's corner. Found again
        // whenever it cannot be pictured: the first window a start shows may not be the last.
        QString window;
        const QSize size = twin.window()->size();
        const auto findWindow = [&] {
            said += program.readAll();
            window = xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId())})
                         .split(QLatin1Char('\n'))
                         .last();
            if (window.isEmpty())
                return false;
            xdotool({"windowsize", "--sync", window, QString::number(size.width()), QString::number(size.height())});
            xdotool({"windowmove", "--sync", window, "0", "0"});
            return true;
        };
        QVERIFY2(QTest::qWaitFor(findWindow, 60000), said.constData());
        // Side by side as far as the display allows; the installed program's on top.
        twin.window()->setPosition(160, 264);
        QVERIFY2(said.contains("[config] SUPABASE_URL from VERTA_SUPABASE_URL"), said.constData());

        QDir().mkpath(m_buildDir + QStringLiteral("/screenshots"));
        QString step;
        // The item called `name`, where the twin shows it, once the installed program's window
        // shows the same pixels there.
        const auto shownAlike = [&](const QString &name) -> QRect {
            step = name;
            const QRect rect = twin.settledRect(name).toAlignedRect() & QRect(QPoint(), size);
            if (rect.isEmpty())
                return {};
            double share = 1;
            const bool alike = QTest::qWaitFor(
                [&] {
                    said += program.readAll();
                    xdotool({"windowraise", window});
                    const QImage picture = windowPicture(window);
                    if (picture.isNull()) {
                        findWindow();
                        return false;
                    }
                    share = differingShare(twin.grab(), picture, rect);
                    return share < 0.1;
                },
                30000);
            if (!alike) {
                windowPicture(window).save(m_buildDir + QStringLiteral("/screenshots/install_app_unlike_") + name
                                           + QStringLiteral(".png"));
                twin.grab().save(m_buildDir + QStringLiteral("/screenshots/install_app_twin_") + name
                                 + QStringLiteral(".png"));
                qWarning().noquote() << name << "differs from the twin in" << share << "of its pixels";
                return {};
            }
            return rect;
        };
        // A press of the installed program's item as a person makes it: the pointer moved there
        // and the button pressed and released, on the display.
        const auto press = [&](const QString &name, bool inTwinToo = true) {
            const QRect rect = shownAlike(name);
            if (rect.isEmpty())
                return false;
            xdotool({"windowraise", window});
            xdotool({"mousemove", "--window", window, QString::number(rect.center().x()),
                     QString::number(rect.center().y()), "sleep", "0.2", "click", "1"});
            return !inTwinToo || twin.click(name);
        };
        const auto type = [&](const QString &text) {
            xdotool({"windowfocus", "--sync", window});
            xdotool({"type", "--delay", "40", text});
            xdotool({"key", "Return"});
        };
        const auto failed = [&] {
            said += program.readAll();
            return QStringLiteral("at %1 (%2)\n%3").arg(step, twin.error(), QString::fromLocal8Bit(said));
        };

        // The first launch: the language, then the sign-in screen, all by the display's input.
        QVERIFY2(press(QStringLiteral("localeOption_ru")), qPrintable(failed()));
        QVERIFY2(press(QStringLiteral("localeOnboardingContinue")), qPrintable(failed()));
        QVERIFY2(press(QStringLiteral("emailField"), false), qPrintable(failed()));
        type(kCaller);
        type(QStringLiteral("demo12345"));
        QVERIFY2(QTest::qWaitFor([&] { return auth->liveSessionCount(kCallerId) == 1; }, 30000), qPrintable(failed()));
        QVERIFY2(twin.signIn(kCaller, QStringLiteral("demo12345")), qPrintable(twin.error()));
        QVERIFY2(!shownAlike(QStringLiteral("homeTile_chat")).isEmpty(), qPrintable(failed()));
        const QString shot = m_buildDir + QStringLiteral("/screenshots/install_app_signed_in.png");
        QVERIFY(windowPicture(window).save(shot));
        std::printf("[install_app] signed in: %s\n", qPrintable(shot));
        QVERIFY2(program.state() == QProcess::Running, qPrintable(failed()));

        if (!noMedia.isEmpty())
            QSKIP(qPrintable(QStringLiteral("signed in; no call is placed: ") + noMedia));

        // The caller's way to a call: the messenger hub, its calls, the voice call button of
        // the member the test answers for.
        QVERIFY2(press(QStringLiteral("homeTile_chat")), qPrintable(failed()));
        QVERIFY2(press(QStringLiteral("chatHubCalls")), qPrintable(failed()));
        QString calleeRow;
        step = QStringLiteral("the member list");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (int row = 0; row < 20 && calleeRow.isEmpty(); ++row) {
                             const QString name = QStringLiteral("voiceContactRow_%1").arg(row);
                             if (twin.property(name, "userId").toString() == kCalleeId
                                 && twin.property(name, "callable").toBool())
                                 calleeRow = name;
                         }
                         return !calleeRow.isEmpty();
                     },
                     20000),
                 qPrintable(failed()));
        QVERIFY2(press(calleeRow + QStringLiteral("Call"), false), qPrintable(failed()));

        // The call rings for the callee, who answers it through the calls API and joins its room
        // with a core of the test's own, listening.
        QString callId;
        step = QStringLiteral("the ringing call");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         said += program.readAll();
                         for (const QJsonValue &row :
                              standin::RestModule::of(&server)->rows(QStringLiteral("voice_calls")))
                             if (row[QLatin1String("caller_id")].toString() == kCallerId
                                 && row[QLatin1String("callee_id")].toString() == kCalleeId
                                 && row[QLatin1String("state")].toString() == QLatin1String("ringing"))
                                 callId = row[QLatin1String("id")].toString();
                         return !callId.isEmpty();
                     },
                     20000),
                 qPrintable(failed()));
        const QJsonObject session = post(server.supabaseUrl() + QStringLiteral("/auth/v1/token?grant_type=password"),
                                         {}, {{"email", kCallee}, {"password", "demo12345"}});
        const QString calleeToken = session.value(QLatin1String("access_token")).toString();
        QVERIFY2(!calleeToken.isEmpty(), QJsonDocument(session).toJson().constData());
        const QJsonObject grant = post(
            server.baseUrl() + QStringLiteral("/api/calls/v1/") + callId + QStringLiteral("/accept"), calleeToken, {});
        QCOMPARE(grant.value(QLatin1String("livekit_url")).toString(), media.url);

        QProcess callee;
        QProcessEnvironment calleeEnv = QProcessEnvironment::systemEnvironment();
        calleeEnv.insert(QStringLiteral("VERTA_LIVEKIT_CORE"), installedCore());
        callee.setProcessEnvironment(calleeEnv);
        callee.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hear-call"), media.url, grant.value(QLatin1String("token")).toString(),
                      kCallerId, QString::number(kMicrophoneToneHz)});
        step = QStringLiteral("the caller's sound");
        // The call as the caller sees it, saved while the callee is still in the room.
        QString heard;
        const QString callShot = m_buildDir + QStringLiteral("/screenshots/install_app_call.png");
        QFile::remove(callShot);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         said += program.readAll();
                         heard += QString::fromUtf8(callee.readAllStandardOutput());
                         if (heard.startsWith(QLatin1String("heard")) && !QFileInfo::exists(callShot)) {
                             windowPicture(window).save(callShot);
                             callee.closeWriteChannel();
                         }
                         return callee.state() == QProcess::NotRunning;
                     },
                     90000),
                 qPrintable(failed()));
        heard = (heard + QString::fromUtf8(callee.readAllStandardOutput())).trimmed();
        const QStringList measured = heard.split(QLatin1Char(' '));
        QVERIFY2(measured.value(0) == QLatin1String("heard") && measured.size() > 3,
                 qPrintable(heard + QLatin1Char('\n') + QString::fromLocal8Bit(callee.readAllStandardError())));
        // The sound server's tone is a sine of half the full scale; the microphone's sound is
        // cleaned on its way (echo cancellation, noise suppression, gain control), which may
        // smear a moment of it.
        qInfo().noquote() << "the callee" << heard;
        QVERIFY2(measured.at(1).toDouble() > 0.8, qPrintable(heard));
        QVERIFY2(measured.at(2).toDouble() > 0.2, qPrintable(heard));
    }

    // A missing, damaged or unreadable core: no crash; a call gets the connection-failure text
    // and the log names the file.
    void brokenCore_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("wrong checksum") << QStringLiteral("flipped");
        QTest::newRow("unreadable") << QStringLiteral("folder");
    }
    void brokenCore()
    {
        QFETCH(QString, damage);
        QTemporaryDir copy;
        const QString core = copy.filePath(QStringLiteral(VERTA_LIVEKIT_CORE_NAME));
        if (damage == QLatin1String("flipped")) {
            QByteArray bytes = contentOf(installedCore());
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5a);
            QFile file(core);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(core));
        }
        QFile::copy(installed(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/libverta_napi_stubs.so")),
                    copy.filePath(QStringLiteral("libverta_napi_stubs.so")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VERTA_LIVEKIT_CORE"), core);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--join-with-core")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString log = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("shown: ") + kConnectionText);
        QVERIFY2(log.contains(QStringLiteral("[media_room] LiveKit core unavailable: ")) && log.contains(core),
                 qPrintable(log));
    }

    // The installed core joins a media room (in a network namespace of the test's own): a tone
    // sent through it is heard on the other side.
    void installedCoreCarriesTone()
    {
        standin::MediaRoomSettings settings{QString(), QStringLiteral("install-test-key"),
                                            QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};
        testing::MediaNamespace media(QStringLiteral("verta-inst-"), 11);
        const QString why = media.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), settings.apiKey, settings.apiSecret);
        if (why.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(why));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        qputenv("VERTA_LIVEKIT_CORE", QFile::encodeName(installedCore()));
        QString missing;
        auto recorder = std::make_shared<testing::Recorder>();
        auto factory = makeLiveKitRoomFactory(
            &missing, {[] { return std::make_unique<testing::ToneInput>(kToneHz); }, recorder, {}});
        QVERIFY2(factory, qPrintable(missing));
        // The core and its stand-ins mapped into this process are the installed ones.
        const QString maps = QString::fromUtf8(contentOf(QStringLiteral("/proc/self/maps")));
        QVERIFY(maps.contains(installedCore()));
        QVERIFY(maps.contains(installed(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/libverta_napi_stubs.so"))));

        const auto token = [&](const QString &who) {
            return standin::mintMediaRoomToken(settings, QStringLiteral("install-room"), who, who);
        };
        auto speaker = factory->createRoom();
        auto listener = factory->createRoom();
        testing::await(listener->connect(media.url(), token(QStringLiteral("listener"))), std::chrono::seconds(20));
        testing::await(speaker->connect(media.url(), token(QStringLiteral("speaker"))), std::chrono::seconds(20));
        testing::await(speaker->setMicrophoneEnabled(true), std::chrono::seconds(20));
        const testing::HeardTone tone = testing::listenForTone(recorder->heard[QStringLiteral("speaker")], kToneHz);
        QVERIFY2(tone.failure.isEmpty() && tone.share > 0.9, qPrintable(tone.summary(kToneHz)));
        qInfo().noquote() << tone.summary(kToneHz);
        testing::await(speaker->disconnect(), std::chrono::seconds(10));
        testing::await(listener->disconnect(), std::chrono::seconds(10));
    }
};

int main(int argc, char *argv[])
{
    testing::keepLibrariesLoaded();
    // The child modes write their diagnostics as the application does.
    verta::log::installHandler();
    if (argc > 1 && qstrcmp(argv[1], "--join-with-core") == 0) {
        QCoreApplication app(argc, argv);
        return joinWithCore();
    }
    if (argc > 1 && qstrcmp(argv[1], "--hear-call") == 0) {
        QCoreApplication app(argc, argv);
        return hearCall(app.arguments().mid(2));
    }
    QGuiApplication app(argc, argv);
    TstInstallApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install_app.moc"
