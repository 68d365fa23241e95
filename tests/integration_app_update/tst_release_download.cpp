/*
 * Checks the release lookup, the Windows package installer and the about screen's manifest against
 * one local server whose published files each case sets. A case first puts manifests or packages
 * on the shelf, then may lay a fault over an address, and only then starts the code under test,
 * because the order decides what the first request meets. Installer runs end in RecordingHandOff,
 * which notes the script and the exit request where a real run would start a process and quit.
 * install() gathers the installer's callbacks into an Outcome, so success and failure are read
 * from the same place.
 */
#include <QtTest>

#include "core/app_update/app_release_check.h"
#include "core/app_update/app_windows_updater.h"
#include "core/app_update/update_script.h"
#include "screens/settings/controllers/about_app_screen_state.h"
#include "platform/errors/errors.h"
#include "release_module.h"
#include "standin_server.h"

#include "await_task.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace verta;
using namespace verta::app_update;
using testing::await;

namespace {

// Turns single quotes into double ones to keep the JSON readable in C++: {'a':1} becomes {"a":1}.
// A text holding an apostrophe would therefore come out broken.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// A package as the tests build it: the given entries, deflated.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    // The folder is deleted when the function returns, so the archive is handed back as bytes and
    // not as a path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, data] : entries) {
        // QuaZip writes one entry at a time, so each is closed before the next opens. The name
        // goes in as given, which lets a test store one such as ../../evil.bat.
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(data);
        file.close();
    }
    // Closing writes the archive's central directory; bytes read before this would not form a
    // complete ZIP.
    zip.close();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The hand-off of a test: an installation folder and a temporary folder of its own; records the
// script it is asked to start and whether the process was asked to end.
class RecordingHandOff final : public UpdateHandOff {
public:
    // Both folders are new and empty for each hand-off and vanish with it, so whatever a test
    // finds in them was put there by the test or the updater.
    QTemporaryDir installed;
    QTemporaryDir temporary;
    QStringList started;
    // Set to false to play a script that could not be started; the path is recorded all the same.
    bool startSucceeds = true;
    // A count and not a flag, so that a second exit request would show too.
    int exits = 0;

    QString applicationFolder() const override { return installed.path(); }
    QString temporaryFolder() const override { return temporary.path(); }
    bool startScript(const QString &path) override
    {
        started.append(path);
        return startSucceeds;
    }
    void exitApplication() override { ++exits; }
};

// An empty error means that the error callback reported nothing. Statuses and progress keep the
// order in which they arrived.
struct Outcome {
    QStringList statuses;
    QList<double> progress;
    QString error;
};

} // namespace

// The release check and the installer against the stand-in's release manifests and packages.
class TstReleaseDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    standin::ReleaseModule *shelf() const { return standin::ReleaseModule::of(*m_server); }

    // The callbacks hold a reference to the local outcome, which is sound because await() finishes
    // the task before the function returns. Failures arrive through the error callback, so a
    // refused package still gives an Outcome to inspect.
    Outcome install(AppWindowsUpdater &updater, const QString &url, const QString &sha = {})
    {
        Outcome outcome;
        await(updater.installFromUrl(
            url, sha, [&outcome](std::exception_ptr e) { outcome.error = errorText(e); },
            [&outcome](double p) { outcome.progress.append(p); },
            [&outcome](const QString &s) { outcome.statuses.append(s); }));
        return outcome;
    }
    // The receive time-out is the only option a case varies: five seconds by default, less where a
    // stalled download is expected.
    std::shared_ptr<AppWindowsUpdater> updater(std::shared_ptr<RecordingHandOff> handOff,
                                               std::chrono::milliseconds receive = std::chrono::seconds(5))
    {
        AppWindowsUpdater::Options options;
        options.portalBaseUrl = m_server->baseUrl();
        options.receiveTimeout = receive;
        // Short, because the installer waits this long around the exit request and every
        // successful case pays for it.
        options.exitDelay = std::chrono::milliseconds(20);
        return std::make_shared<AppWindowsUpdater>(handOff, options);
    }

private Q_SLOTS:
    // One server serves all cases, so its address stays the same; init() brings it back to its
    // starting state before each case and each data row.
    void initTestCase()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen(0));
    }
    // aboutWithoutManifest() expects an empty request list, so requests of earlier cases must be
    // gone by then.
    void init() { m_server->reset(); }

    // The manifests in their order, each passed over when unusable.
    void manifestFallbacks_data()
    {
        QTest::addColumn<QByteArray>("api"); // empty: not published
        QTest::addColumn<QByteArray>("windows");
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<int>("expectedCode"); // 0: none
        // The four manifests differ in version code, so the code found tells which of them was
        // used.
        const QByteArray v5 = j("{'versionCode':5,'versionName':'1.5','packageUrl':'https://p.example/v5.zip'}");
        const QByteArray v6apk = j("{'versionCode':6,'versionName':'1.6','packageUrl':'https://p.example/v6.apk'}");
        const QByteArray v7apkUrl = j("{'versionCode':7,'versionName':'1.7','apkUrl':'https://p.example/v7.zip'}");
        const QByteArray v8exe = j("{'versionCode':8,'versionName':'1.8','packageUrl':'https://p.example/v8.exe'}");
        // The order of the sources decides, not the highest version: 5 wins although both later
        // manifests offer 7.
        QTest::newRow("public API first") << v5 << v7apkUrl << v7apkUrl << 5;
        // This manifest has no packageUrl; its apkUrl is taken instead and accepted because it
        // names a .zip.
        QTest::newRow("404, then apkUrl of the Windows file") << QByteArray() << v7apkUrl << v5 << 7;
        // The .apk is in the API manifest here. It is passed over, the Windows file is not
        // published, and the general file gives 5.
        QTest::newRow("Windows apk skipped") << v6apk << QByteArray() << v5 << 5;
        QTest::newRow("general one needs a zip") << QByteArray() << QByteArray() << v8exe << 0;
        // Two kinds of unusable manifest in a row: a page that does not parse, and valid JSON with
        // a version but no package address. The third source still gives 5.
        QTest::newRow("not JSON") << QByteArray("<html>") << j("{'versionCode':1}") << v5 << 5;
        QTest::newRow("nothing published") << QByteArray() << QByteArray() << QByteArray() << 0;
    }
    void manifestFallbacks()
    {
        QFETCH(QByteArray, api);
        QFETCH(QByteArray, windows);
        QFETCH(QByteArray, general);
        QFETCH(int, expectedCode);
        // An empty column becomes nullopt, which stands for a file that is not published, as
        // opposed to one published with an empty body.
        const auto publish = [](const QByteArray &body) { return body.isEmpty() ? std::nullopt : std::optional(body); };
        shelf()->setApiManifest(publish(api));
        shelf()->setDownload(QStringLiteral("app-release-windows.json"), publish(windows));
        shelf()->setDownload(QStringLiteral("app-release.json"), publish(general));
        // The trailing slash is deliberate: manifests must be found with it here and without it in
        // manifestFaults().
        const AppReleaseCheck check(m_server->baseUrl() + QLatin1Char('/'));
        const std::optional<AppReleaseInfo> found = await(check.fetchLatest());
        QCOMPARE(found ? found->versionCode : 0, expectedCode);
        const auto reads = m_server->requests("GET", QStringLiteral("/"));
        QVERIFY(!reads.isEmpty());
        // A cached manifest could hide a new release, so the request has to ask for a fresh one.
        QCOMPARE(reads.first().header("cache-control"), QByteArray("no-cache"));
        // The release address is public, so no member's token may go along with the request.
        QVERIFY(reads.first().bearerToken().isEmpty());
    }

    // A 5xx or a hanging manifest is passed over within the time-outs.
    void manifestFaults()
    {
        // The shelf holds a perfectly usable version 9, but the fault below answers for it with
        // 503. A result of 9 would mean that the status had been ignored.
        shelf()->setApiManifest(j("{'versionCode':9,'versionName':'1.9','packageUrl':'https://p.example/v9.zip'}"));
        shelf()->setDownload(QStringLiteral("app-release.json"),
                             j("{'versionCode':5,'versionName':'1.5','packageUrl':'https://p.example/v5.zip'}"));
        standin::Fault broken;
        broken.pathPrefix = QStringLiteral("/api/public/app-release");
        broken.status = 503;
        m_server->setFault(broken);
        standin::Fault hang;
        hang.pathPrefix = QStringLiteral("/download/app-release-windows.json");
        hang.hang = true;
        m_server->setFault(hang);
        // With these limits the hanging address costs about a third of a second before the check
        // moves on to the general file.
        ReleaseCheckTimeouts timeouts;
        timeouts.receive = std::chrono::milliseconds(300);
        timeouts.connect = std::chrono::milliseconds(300);
        const AppReleaseCheck check(m_server->baseUrl(), timeouts);
        const std::optional<AppReleaseInfo> found = await(check.fetchLatest());
        QVERIFY(found);
        QCOMPARE(found->versionCode, 5);
    }

    // The whole road: download with progress, digest, unpacking, the script and the hand-off.
    void installs()
    {
        // One entry lies at the top and one in a subfolder, so unpacking has to create folders as
        // well. The 200000 bytes let the size be checked after inflating.
        const QByteArray package = zipOf({{QStringLiteral("verta.exe"), QByteArray("MZ release 42")},
                                          {QStringLiteral("lib/Qt6Core.dll"), QByteArray(200000, 'q')}});
        shelf()->setDownload(QStringLiteral("verta-42.zip"), package);
        auto handOff = std::make_shared<RecordingHandOff>();
        // Plays the installed release. Its content differs from the packaged one only in the
        // number, so an early overwrite would show at the end.
        QFile old(QDir(handOff->installed.path()).filePath(QStringLiteral("verta.exe")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("MZ release 41");
        old.close();
        auto installer = updater(handOff);
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

        const Outcome outcome =
            install(*installer, m_server->baseUrl() + QStringLiteral("/download/verta-42.zip"), sha);
        QCOMPARE(outcome.error, QString());
        // The comparison is exact: each step is reported once and in this order.
        QCOMPARE(outcome.statuses, (QStringList{"Загрузка…", "Распаковка…", "Подготовка установки…", "Перезапуск…"}));
        QVERIFY(!outcome.progress.isEmpty());
        // Progress is a percentage, so a finished download ends at 100 and not at 1.
        QCOMPARE(outcome.progress.last(), 100.0);
        // Checked without any waiting, so the task may finish only after it has asked for the
        // exit.
        QCOMPARE(handOff->exits, 1);

        const QString work = installer->lastWorkingFolder();
        // Each run works in a folder of its own directly under the temporary folder, and the fixed
        // prefix makes it recognisable.
        QVERIFY(QFileInfo(work).fileName().startsWith(QStringLiteral("verta_windows_update_")));
        QCOMPARE(QFileInfo(work).absolutePath(), handOff->temporary.path());
        const QString script = QDir(work).filePath(QStringLiteral("verta_apply_update.bat"));
        QCOMPARE(handOff->started, QStringList{script});
        QFile scriptFile(script);
        QVERIFY(scriptFile.open(QIODevice::ReadOnly));
        // The script is compared byte for byte with one generated for the payload folder as source
        // and the installation as target, so swapped arguments would fail.
        QCOMPARE(scriptFile.readAll(),
                 windowsApplyScript(QDir(work).filePath(QStringLiteral("payload")), handOff->installed.path()));
        QFile unpacked(QDir(work).filePath(QStringLiteral("payload/verta.exe")));
        QVERIFY(unpacked.open(QIODevice::ReadOnly));
        QCOMPARE(unpacked.readAll(), QByteArray("MZ release 42"));
        QCOMPARE(QFileInfo(QDir(work).filePath(QStringLiteral("payload/lib/Qt6Core.dll"))).size(), 200000);
        // Only the script touches the installation.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("MZ release 41"));
    }

    // Every fault stops before the hand-off, with the installation untouched.
    void refusals_data()
    {
        QTest::addColumn<QString>("path"); // below the stand-in; a full URL when it has "://"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sha"); // "good": the right digest
        QTest::addColumn<int>("fault");   // 0 none, 1 stall after the headers, 2 status 404
        const QByteArray good = zipOf({{QStringLiteral("verta.exe"), QByteArray("MZ")}});
        // The package unpacks into the payload folder inside the working folder, so two steps up
        // lead to the temporary folder itself. That is where refusals() looks for evil.bat.
        const QByteArray climbing = zipOf({{QStringLiteral("verta.exe"), QByteArray("MZ")},
                                           {QStringLiteral("../../evil.bat"), QByteArray("@echo evil")}});
        QTest::newRow("empty address") << "" << good << "" << 0;
        QTest::newRow("other host over http") << "http://localhost:1/download/p.zip" << good << "" << 0;
        QTest::newRow("another scheme") << "ftp://127.0.0.1/p.zip" << good << "" << 0;
        // The text has the 64 characters of a SHA-256 digest in hex, so its length gives no reason
        // to refuse it.
        QTest::newRow("wrong digest") << "/download/p.zip" << good << QString(64, QLatin1Char('0')) << 0;
        // The digest matches this package, so the refusal has to come from the entry's path and
        // not from the digest check.
        QTest::newRow("entry outside the package") << "/download/p.zip" << climbing << "good" << 0;
        // No digest is given, so the download is accepted as it is and the failure has to come
        // from opening the archive.
        QTest::newRow("not a ZIP") << "/download/p.zip" << QByteArray("MZ not an archive") << "" << 0;
        QTest::newRow("download stalls") << "/download/p.zip" << good << "" << 1;
        QTest::newRow("download missing") << "/download/p.zip" << good << "" << 2;
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, sha);
        QFETCH(int, fault);
        shelf()->setDownload(QStringLiteral("p.zip"), body);
        // Computed from the row's own body, so a bad package gets a matching digest too.
        if (sha == QLatin1String("good"))
            sha = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        if (fault != 0) {
            standin::Fault f;
            f.pathPrefix = QStringLiteral("/download/p.zip");
            f.stallAfterHeaders = fault == 1;
            // Fault 1 leaves the status at 0 and only stalls; fault 2 answers 404 without
            // stalling.
            f.status = fault == 2 ? 404 : 0;
            m_server->setFault(f);
        }
        auto handOff = std::make_shared<RecordingHandOff>();
        // The stalled row ends after this half second and not after the default five.
        auto installer = updater(handOff, std::chrono::milliseconds(500));
        // An empty path and a full address go in unchanged; /download/p.zip gets the server's
        // address in front.
        const QString url = path.isEmpty() || path.contains(QLatin1String("://")) ? path : m_server->baseUrl() + path;
        const Outcome outcome = install(*installer, url, sha);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(handOff->started.isEmpty());
        QCOMPARE(handOff->exits, 0);
        // The test puts nothing into the installation folder, so a single entry here would have
        // been written by the updater.
        QCOMPARE(QDir(handOff->installed.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(QDir(handOff->temporary.path()).filePath(QStringLiteral("evil.bat"))));
    }

    // A failed hand-off is a failure too; a cancelled download reports "Отменено" and nothing else.
    void handOffFailsAndCancel()
    {
        shelf()->setDownload(QStringLiteral("p.zip"), zipOf({{QStringLiteral("verta.exe"), QByteArray("MZ")}}));
        auto handOff = std::make_shared<RecordingHandOff>();
        handOff->startSucceeds = false;
        auto installer = updater(handOff);
        Outcome failed = install(*installer, m_server->baseUrl() + QStringLiteral("/download/p.zip"));
        // No digest is passed and the run still gets as far as the script, so an empty digest
        // means that none is checked.
        QCOMPARE(failed.error, QStringLiteral("Не удалось запустить сценарий установки"));
        // The application has to stay open: with no script running, nothing would install the
        // update or start it again.
        QCOMPARE(handOff->exits, 0);

        // The delay of two seconds leaves time to cancel while the download is still waiting for
        // its answer.
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/download/p.zip");
        slow.delay = std::chrono::milliseconds(2000);
        m_server->setFault(slow);
        Outcome cancelled;
        // The task is kept and not awaited yet, so that cancel() can arrive in the middle. The
        // outcome is declared before it because the callbacks refer to it until the task ends.
        // Progress is left without a callback, which the updater has to accept.
        auto task = installer->installFromUrl(
            m_server->baseUrl() + QStringLiteral("/download/p.zip"), {},
            [&cancelled](std::exception_ptr e) { cancelled.error = errorText(e); }, {},
            [&cancelled](const QString &s) { cancelled.statuses.append(s); });
        // Waiting for the first status makes sure that the download has begun; a cancel before
        // that would test something else.
        QTRY_COMPARE(cancelled.statuses, QStringList{"Загрузка…"});
        installer->cancel();
        // The task ends normally after a cancel, and its last status is certain to have arrived
        // only once it has ended.
        await(std::move(task));
        QCOMPARE(cancelled.statuses, (QStringList{"Загрузка…", "Отменено"}));
        QCOMPARE(cancelled.error, QString());
    }

    // The about screen's optional manifest.
    void aboutManifest_data()
    {
        // A body that starts with a status and a blank, such as "404 {...}", is served as an error
        // answer by aboutManifest().
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("comparison"); // empty: no comparison row
        QTest::addColumn<QString>("error");      // what follows "Ошибка загрузки манифеста: "
        // The version is a JSON number here and is still compared as text: 1.2 becomes "1.2",
        // which equals the application's version.
        QTest::newRow("number equal to the version")
            << j("{'latest_version':1.2}") << true << "Совпадает с текущей версией приложения."
            << "";
        QTest::newRow("another version") << j("{'latest_version':'1.3.0'}") << true
                                         << "В манифесте указана другая версия: 1.3.0."
                                         << "";
        // A null version counts like a missing one: the manifest is shown, but without a
        // comparison row.
        QTest::newRow("null version") << j("{'latest_version':null,'notes':'x'}") << true << ""
                                      << "";
        QTest::newRow("no version") << j("{'notes':'x'}") << true << ""
                                    << "";
        // Valid JSON that is no object is dropped silently, with neither manifest nor error, while
        // text that does not parse is reported.
        QTest::newRow("array") << j("[1,2]") << false << ""
                               << "";
        QTest::newRow("a text") << j("'1.2'") << false << ""
                                << "";
        QTest::newRow("not JSON") << QByteArray("{oops") << false << ""
                                  << "манифест не является документом JSON";
        // An error answer is no manifest, whatever it holds.
        QTest::newRow("404 with a JSON object")
            << QByteArray("404 ") + j("{'error':'not_found','latest_version':'9'}") << false << ""
            << "Сервер ответил ошибкой (HTTP 404). Повторите позже.";
        // The trailing blank is needed: the test takes the number for a status only when the
        // fourth character is a blank.
        QTest::newRow("500 without a body") << QByteArray("500 ") << false << ""
                                            << "Сервер ответил ошибкой (HTTP 500). Повторите позже.";
    }
    void aboutManifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        QFETCH(QString, comparison);
        QFETCH(QString, error);
        // "<status> <body>": the manifest's address answers with that status.
        if (const int status = body.left(4).trimmed().toInt(); status >= 400 && body.at(3) == ' ') {
            // For "404 {...}" the first four characters give 404. A manifest gives 0, because its
            // start is no number, and stays an ordinary body. The fourth character is read only
            // after the number test has passed, so a short body is not read past its end.
            standin::Fault answer;
            answer.method = "GET";
            answer.pathPrefix = QStringLiteral("/download/manifest.json");
            answer.status = status;
            answer.body = body.mid(4);
            m_server->setFault(answer);
            // A usable manifest is published behind the error answer, so showing anything would
            // mean that the status had been overlooked.
            body = j("{'latest_version':'1.2'}");
        }
        shelf()->setDownload(QStringLiteral("manifest.json"), body);
        settings::AboutAppScreenState about(appinfo::AppVersionInfo{QStringLiteral("1.2"), QStringLiteral("7")},
                                            m_server->baseUrl() + QStringLiteral("/download/manifest.json"));
        QTRY_VERIFY(about.loaded());
        // Exactly one request: loading the screen must not fetch the manifest twice.
        QTRY_COMPARE(m_server->requests("GET", QStringLiteral("/download/manifest.json")).size(), 1);
        // Rows that expect no manifest pass here at once, since there may be nothing to wait for;
        // the pause below covers them.
        QTRY_VERIFY(about.manifestShown() || !about.manifestError().isEmpty() || !shown);
        QTest::qWait(50); // a while in which nothing more may be shown
        QCOMPARE(about.manifestShown(), shown);
        QCOMPARE(about.comparisonShown(), !comparison.isEmpty());
        QCOMPARE(about.comparisonText(), comparison);
        QCOMPARE(about.manifestError(), error);
        // A line break, two blanks and a quote prove that the manifest is shown indented and not
        // as the single line that was served.
        if (shown)
            QVERIFY(about.manifestText().contains(QStringLiteral("\n  \"")));
    }

    // Without UPDATE_MANIFEST_URL nothing is asked for.
    void aboutWithoutManifest()
    {
        // An address of blanks only has to count as not set.
        settings::AboutAppScreenState about(appinfo::AppVersionInfo{QStringLiteral("1.2"), QStringLiteral("7")},
                                            QStringLiteral("  "));
        QTRY_VERIFY(about.loaded());
        QTest::qWait(50); // a while in which nothing may be asked
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(about.manifestRowSubtitle().startsWith(QStringLiteral("Не задан UPDATE_MANIFEST_URL.")));
        QVERIFY(about.versionSubtitle().startsWith(
            QStringLiteral("Версия (имя релиза): 1.2\nСборка (versionCode): 7\n\n")));
        QVERIFY(!about.manifestShown());
    }
};

VERTA_TEST_CLASS(TstReleaseDownload)

#include "tst_release_download.moc"
