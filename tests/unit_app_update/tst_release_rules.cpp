/*
 * Checks the rules by which a release is read, judged, unpacked and offered. The first class calls
 * free functions with tables of input: manifest bodies, package addresses, archive entry names,
 * whole archives built on the spot, and the paths that go into the Windows update script. The
 * second class runs the update check against a fake fetch and a root navigator without a window.
 * There a check stays open as long as its dialog does, so a test starts it, waits for the dialog,
 * closes it and only then awaits the task.
 */
#include <QtTest>

#include "core/app_update/app_release_info.h"
#include "core/app_update/app_release_prompt.h"
#include "core/app_update/app_release_update.h"
#include "core/app_update/update_package.h"
#include "core/app_update/update_script.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"

#include "await_task.h"
#include "test_registry.h"

#include <QCoroSignal>
#include <QDir>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace verta;
using namespace verta::app_update;
using testing::await;

// Lets the type serve as a column of a test table. The macro specialises a Qt template and has to
// stand at global scope, outside the unnamed namespaces.
Q_DECLARE_METATYPE(std::optional<AppReleaseInfo>)

namespace {

// JSON written with single quotes, for readable tables.
QByteArray j(const char *text)
{
    // Every single quote is replaced, {'a':1} becoming {"a":1}, so a text in these tables cannot
    // hold an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// A release that differs from others by its number: release(42) is version "1.42" with a package
// named verta-42.zip. The default minimum of 1 keeps it from being mandatory for the builds used
// here.
AppReleaseInfo release(int code, int minSupported = 1)
{
    AppReleaseInfo info;
    info.versionCode = code;
    info.versionName = QStringLiteral("1.%1").arg(code);
    info.packageUrl = QStringLiteral("https://brakmoor.example/download/verta-%1.zip").arg(code);
    info.minSupported = minSupported;
    return info;
}

// One entry of a test archive. A name ending in a slash stands for a folder; for a link, data is
// the path it points to.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false;
};

} // namespace

// Needs ZipEntry to be declared already and global scope as well, hence the break between the two
// unnamed namespaces.
Q_DECLARE_METATYPE(QList<ZipEntry>)

namespace {

// Writes a ZIP of `entries` (stored, not compressed, so that a test can find and damage the bytes).
bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        // The upper 16 bits of a ZIP entry's external attributes hold the Unix mode; 0120777 is a
        // symbolic link with full permissions.
        if (entry.link)
            info.externalAttr = (0120777u << 16);
        QuaZipFile file(&zip);
        // The last two zeros are the method and the level: the bytes are stored as given and can
        // be found again in the finished file.
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0))
            return false;
        file.write(entry.data);
        file.close();
        // Asked after close(), because closing is what completes the entry and can still fail.
        if (file.getZipError() != 0)
            return false;
    }
    // Closing writes the archive's central directory, without which the file cannot be read, so
    // the error is checked once more afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

// Every file below `folder`, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and system entries are included so that a stray file cannot go unnoticed. Folders are
    // not listed, and a folder that does not exist gives an empty list, which is what a refused
    // archive is compared with.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; the expected lists are written in sorted order.
    files.sort();
    return files;
}

} // namespace

// The release manifest, the package guards, the generated script and the check's decisions.
class TstReleaseRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manifest_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("windows");
        // An empty optional means that the manifest as a whole is refused.
        QTest::addColumn<std::optional<AppReleaseInfo>>("expected");

        // The defaults are what the parser must fill in for absent fields: no notes, a minimum of
        // 1 and no digest. Rows that leave them out check this too.
        const auto info = [](int code, QString name, QString url, QString notes = {}, int min = 1, QString sha = {}) {
            return std::optional<AppReleaseInfo>(AppReleaseInfo{code, name, url, notes, min, sha});
        };
        const QString zip = QStringLiteral("https://p.example/verta.zip");
        // The spaces around the address are there on purpose: the parsed address must come without
        // them.
        QTest::newRow("complete") << j(
            "{'versionCode':42,'versionName':'1.4.2','packageUrl':' https://p.example/verta.zip ','notes':'Исправления','minSupported':40}")
                                  << true << info(42, "1.4.2", zip, "Исправления", 40);
        // An address of spaces alone counts as absent, and the older key takes its place.
        QTest::newRow("apkUrl when packageUrl blank")
            << j("{'versionCode':42,'versionName':'1.4.2','packageUrl':'  ','apkUrl':'https://p.example/verta.zip'}")
            << false << info(42, "1.4.2", zip);
        QTest::newRow("no package url") << j("{'versionCode':42,'versionName':'1.4.2'}") << true
                                        << std::optional<AppReleaseInfo>();
        QTest::newRow("windows manifest refuses apk")
            << j("{'versionCode':42,'versionName':'1','packageUrl':'https://p.example/verta.apk'}") << true
            << std::optional<AppReleaseInfo>();
        QTest::newRow("general manifest needs zip")
            << j("{'versionCode':42,'versionName':'1','packageUrl':'https://p.example/verta.exe'}") << false
            << std::optional<AppReleaseInfo>();
        // With the Windows flag an .exe is accepted, though the row above refuses one for the
        // general manifest. The flag therefore decides which file endings pass.
        QTest::newRow("windows manifest takes any other package")
            << j("{'versionCode':3,'versionName':'1','packageUrl':'https://p.example/verta.exe'}") << true
            << info(3, "1", "https://p.example/verta.exe");
        // Fractions are cut off, not rounded: 42.9 gives 42 and 2.7 gives 2.
        QTest::newRow("integer part of the version")
            << j("{'versionCode':42.9,'versionName':'1','packageUrl':'https://p.example/verta.zip','minSupported':2.7}")
            << true << info(42, "1", zip, {}, 2);
        QTest::newRow("version code as text")
            << j("{'versionCode':'42','versionName':'1','packageUrl':'https://p.example/verta.zip'}") << true
            << std::optional<AppReleaseInfo>();
        // An absent minimum falls back to 1, but one of the wrong type spoils the whole manifest.
        QTest::newRow("minimum as text") << j(
            "{'versionCode':42,'versionName':'1','packageUrl':'https://p.example/verta.zip','minSupported':'1'}")
                                         << true << std::optional<AppReleaseInfo>();
        QTest::newRow("version code absent") << j("{'versionName':'1','packageUrl':'https://p.example/verta.zip'}")
                                             << true << std::optional<AppReleaseInfo>();
        QTest::newRow("version code 0") << j(
            "{'versionCode':0,'versionName':'1','packageUrl':'https://p.example/verta.zip'}")
                                        << true << std::optional<AppReleaseInfo>();
        QTest::newRow("empty version name")
            << j("{'versionCode':5,'versionName':'','packageUrl':'https://p.example/verta.zip'}") << true
            << std::optional<AppReleaseInfo>();
        // Text fields are more lenient than the numeric ones: the number 1.2 becomes "1.2" and 7
        // becomes "7".
        QTest::newRow("version name as number")
            << j("{'versionCode':5,'versionName':1.2,'packageUrl':'https://p.example/verta.zip','notes':7}") << true
            << info(5, "1.2", zip, "7");
        QTest::newRow("digest kept in lower case")
            << j("{'versionCode':5,'versionName':'1','packageUrl':'https://p.example/verta.zip','sha256':'ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789'}")
            << true << info(5, "1", zip, {}, 1, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
        // A digest that is present but not 64 hexadecimal digits refuses the release; it is not
        // treated as if there were none.
        QTest::newRow("malformed digest")
            << j("{'versionCode':5,'versionName':'1','packageUrl':'https://p.example/verta.zip','sha256':'abc'}")
            << true << std::optional<AppReleaseInfo>();
        // In this row and the two below, the result must be an empty optional. A thrown exception
        // would fail the test.
        QTest::newRow("not JSON") << QByteArray("<html>503</html>") << true << std::optional<AppReleaseInfo>();
        QTest::newRow("JSON array") << QByteArray("[1,2]") << true << std::optional<AppReleaseInfo>();
        QTest::newRow("empty body") << QByteArray() << true << std::optional<AppReleaseInfo>();
    }
    void manifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, windows);
        QFETCH(std::optional<AppReleaseInfo>, expected);
        const std::optional<AppReleaseInfo> parsed = parseReleaseManifest(body, windows);
        // Comes first because QCOMPARE leaves the function on a mismatch, so both optionals hold a
        // value when they are dereferenced below.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (expected)
            QVERIFY2(*parsed == *expected, qPrintable(parsed->versionName + QLatin1Char('|') + parsed->packageUrl
                                                      + QLatin1Char('|') + parsed->notes));
    }

    void packageAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Over https the host does not matter. Plain http is accepted only for the origin of the
        // portal, that is the same host and port as the base address passed in the test.
        QTest::newRow("https elsewhere") << "https://cdn.example/verta.zip" << true;
        QTest::newRow("portal origin over http") << "http://127.0.0.1:8080/download/verta.zip" << true;
        QTest::newRow("http on another port") << "http://127.0.0.1:8081/download/verta.zip" << false;
        QTest::newRow("http on another host") << "http://localhost:8080/download/verta.zip" << false;
        QTest::newRow("file") << "file:///tmp/verta.zip" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1:8080/verta.zip" << false;
        QTest::newRow("no host") << "https:///verta.zip" << false;
    }
    void packageAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedPackageUrl(url, QStringLiteral("http://127.0.0.1:8080")), allowed);
    }

    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // relative to the folder; empty: refused
        QTest::newRow("file") << "verta.exe"
                              << "verta.exe";
        QTest::newRow("nested") << "plugins/a/b.dll"
                                << "plugins/a/b.dll";
        // Backslashes act as separators on every platform, so the climbing and absolute names
        // below are refused in both spellings.
        QTest::newRow("backslashes") << "plugins\\b.dll"
                                     << "plugins/b.dll";
        // A ".." is allowed as long as the path stays inside: a/../b.dll comes down to b.dll,
        // while a/../../evil.exe ends one level above the folder.
        QTest::newRow("dots inside") << "a/../b.dll"
                                     << "b.dll";
        QTest::newRow("climbs out") << "../evil.exe"
                                    << "";
        QTest::newRow("climbs out later") << "a/../../evil.exe"
                                          << "";
        QTest::newRow("climbs out with backslashes") << "a\\..\\..\\evil.exe"
                                                     << "";
        QTest::newRow("absolute") << "/etc/evil"
                                  << "";
        QTest::newRow("absolute with backslash") << "\\Windows\\evil.exe"
                                                 << "";
        QTest::newRow("drive") << "C:/Windows/evil.exe"
                               << "";
        // Without a slash after the colon this means the current folder of drive C on Windows, so
        // it is no plain file name either.
        QTest::newRow("drive relative") << "C:evil.exe"
                                        << "";
        // It resolves to the payload folder, which leaves no file to write.
        QTest::newRow("the folder itself") << "./"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QTemporaryDir dir;
        // The folder is never created, so the answer has to come from the path alone.
        const QString folder = dir.filePath(QStringLiteral("payload"));
        const std::optional<QString> found = packageEntryTarget(folder, name);
        if (target.isEmpty()) {
            // On failure the message shows the path that was wrongly accepted.
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
            return;
        }
        QVERIFY(found);
        QCOMPARE(*found, QDir(folder).filePath(target));
    }

    // An archive is unpacked whole or refused before anything is written.
    void unpacking_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<bool>("damage");
        QTest::addColumn<QStringList>("written"); // empty: refused
        // The words "new build" are the mark that the damage step looks for in the finished
        // archive.
        const ZipEntry exe{QStringLiteral("verta.exe"), QByteArray("MZ new build")};
        const ZipEntry lib{QStringLiteral("lib/Qt6Core.dll"), QByteArray("library")};
        // The entry "lib/" is a folder and so does not appear among the written files.
        QTest::newRow("package") << QList<ZipEntry>{exe, {QStringLiteral("lib/"), {}}, lib} << false
                                 << QStringList{"lib/Qt6Core.dll", "verta.exe"};
        // Two good entries come before the bad one. They must not be on disk afterwards, so the
        // names have to be checked before the first file is written.
        QTest::newRow("climbing entry last")
            << QList<ZipEntry>{exe, lib, {QStringLiteral("../evil.exe"), "x"}} << false << QStringList{};
        QTest::newRow("absolute entry") << QList<ZipEntry>{exe, {QStringLiteral("/tmp/evil.exe"), "x"}} << false
                                        << QStringList{};
        // A link whose name lies inside the folder is still refused, because its target may be
        // anywhere.
        QTest::newRow("link") << QList<ZipEntry>{exe, {QStringLiteral("lib/link"), "/etc/passwd", true}} << false
                              << QStringList{};
        QTest::newRow("wrong checksum") << QList<ZipEntry>{exe} << true << QStringList{};
    }
    void unpacking()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(bool, damage);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        const QString zipPath = dir.filePath(QStringLiteral("package.zip"));
        QVERIFY(writeZip(zipPath, entries));
        if (damage) {
            QFile file(zipPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf("new build");
            // The find gives -1 when the mark is missing, and a ZIP starts with a header, so real
            // content lies beyond 0.
            QVERIFY(at > 0);
            // One letter changes case and the length stays the same. Sizes and offsets in the
            // archive remain right and only the checksum of the entry no longer fits.
            bytes[at] = 'N';
            // readAll() left the position at the end; without going back, the bytes would be
            // appended.
            file.seek(0);
            // The file is closed, and its buffer flushed, when this block ends and before the
            // archive is unpacked.
            file.write(bytes);
        }
        // The additional "work" level has nothing else in it, so whatever turns up there beside
        // payload was put there by the unpacking.
        const QString payload = dir.filePath(QStringLiteral("work/payload"));
        bool refused = false;
        try {
            extractPackage(zipPath, payload);
        } catch (const std::exception &) {
            refused = true;
        }
        // An empty expected list stands for a refusal, so a row needs no further column for it.
        QCOMPARE(refused, written.isEmpty());
        if (!damage)
            QCOMPARE(filesBelow(payload), written);
        // Nothing ever lands beside the payload folder.
        QCOMPARE(filesBelow(dir.filePath(QStringLiteral("work"))).filter(QRegularExpression("^(?!payload/)")),
                 QStringList());
        // This place is two levels above the payload folder; the check before it covers the level
        // in between.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil.exe"))));
    }

    void applyScript()
    {
        // The paths go in with forward slashes and must come out with backslashes. One has a
        // space, which needs the quotes, and one has Cyrillic letters, which need the UTF-8 code
        // page 65001 set at the top of the script.
        const QByteArray script =
            windowsApplyScript(QStringLiteral("C:/Users/Мария/AppData/Local/Temp/verta_windows_update_1/payload"),
                               QStringLiteral("C:/Program Files/Verta"));
        // The script waits 2 seconds, copies and starts the program on both branches. On success
        // it deletes itself; on failure it stays, and the copy's error code is saved before the
        // start command so that it can be returned at the end.
        const QByteArray expected =
            "@echo off\n"
            "chcp 65001 >nul\n"
            "timeout /t 2 /nobreak >nul\n"
            "xcopy /E /Y /I \"C:\\Users\\Мария\\AppData\\Local\\Temp\\verta_windows_update_1\\payload\\*\" \"C:\\Program Files\\Verta\\\"\n"
            "if errorlevel 1 goto copy_failed\n"
            "start \"\" \"C:\\Program Files\\Verta\\verta.exe\"\n"
            "del \"%~f0\"\n"
            "exit /b 0\n"
            ":copy_failed\n"
            "set copy_error=%errorlevel%\n"
            "start \"\" \"C:\\Program Files\\Verta\\verta.exe\"\n"
            "exit /b %copy_error%\n";
        // Compared as text so that a mismatch prints the Cyrillic letters readably.
        QCOMPARE(QString::fromUtf8(script), QString::fromUtf8(expected));
    }
};

// The check's decisions on a root navigator without a window.
class TstReleaseCheckDecisions : public QObject {
    Q_OBJECT

    std::unique_ptr<router::RootNavigator> m_navigator;
    // What the next fetch returns; empty means that there is no release to offer. It is read at
    // the time of the fetch, so a test may set it after building the checker.
    std::optional<AppReleaseInfo> m_published;
    // Counts fetches, which tells a dropped check from one that ran and found nothing.
    int m_reads = 0;

    // The checker gets a bare pointer to the navigator, so it must not outlive it. Tests keep
    // their checkers as locals, which are gone before init() replaces the navigator.
    std::shared_ptr<AppReleaseUpdate> update(const QString &installedBuild)
    {
        AppReleaseUpdate::FetchLatest fetch = [this]() -> QCoro::Task<std::optional<AppReleaseInfo>> {
            ++m_reads;
            co_return m_published;
        };
        return std::make_shared<AppReleaseUpdate>(fetch, installedBuild, m_navigator.get(),
                                                  std::chrono::milliseconds(50));
    }
    int dialogs() const { return m_navigator->dialogs()->rowCount(); }

private Q_SLOTS:
    void init()
    {
        // A new navigator for each test, so that no dialog is left over from the one before.
        m_navigator = std::make_unique<router::RootNavigator>();
        // Without an attached view a check shows no dialog at all, as noNavigatorYet() relies on.
        m_navigator->attachView();
        m_published.reset();
        m_reads = 0;
    }

    void offeredOnceUnlessForced()
    {
        m_published = release(42);
        auto checker = update(QStringLiteral("41"));
        QSignalSpy shown(checker.get(), &AppReleaseUpdate::dialogShown);
        // Not awaited yet: the task ends only after its dialog is closed, and nobody would close
        // it in the meantime.
        auto first = checker->checkAndPrompt();
        QTRY_COMPARE(dialogs(), 1);
        // The second argument of the first signal.
        QCOMPARE(shown.value(0).value(1).toBool(), false); // not mandatory
        m_navigator->closeDialogs();                       // "Позже"
        await(std::move(first));
        // Release 42 has been offered already, so this check ends without a dialog and can be
        // awaited directly.
        await(checker->checkAndPrompt()); // a resume
        QCOMPARE(dialogs(), 0);
        // The flag overrides the memory of the last offer and brings the same release up again.
        auto forced = checker->checkAndPrompt(true); // after a sign-in
        QTRY_COMPARE(dialogs(), 1);
        m_navigator->closeDialogs();
        await(std::move(forced));
        // One signal for the first offer and one for the forced check; the check between them sent
        // none.
        QCOMPARE(shown.size(), 2);
    }

    void whenOffered_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<int>("releaseCode");
        QTest::addColumn<int>("minSupported");
        QTest::addColumn<int>("dialog"); // 0 none, 1 offered, 2 mandatory
        QTest::newRow("newer") << "41" << 42 << 1 << 1;
        // The release is no newer than the installed build, yet the minimum of 42 lies above 41,
        // and that alone brings up a mandatory dialog.
        QTest::newRow("same build, below the minimum") << "41" << 41 << 42 << 2;
        QTest::newRow("same build") << "41" << 41 << 1 << 0;
        QTest::newRow("older release") << "41" << 40 << 1 << 0;
        // The text is not read up to the hyphen: as build 41 it would be newer than release 2 and
        // nothing would be offered. It gives the same result as build 0 below, an offer that can
        // be declined despite the minimum of 99.
        QTest::newRow("build not a number") << "41-beta" << 2 << 99 << 1;
        QTest::newRow("build 0 is never mandatory") << "0" << 2 << 99 << 1;
    }
    void whenOffered()
    {
        QFETCH(QString, installed);
        QFETCH(int, releaseCode);
        QFETCH(int, minSupported);
        QFETCH(int, dialog);
        m_published = release(releaseCode, minSupported);
        auto checker = update(installed);
        QSignalSpy finished(checker.get(), &AppReleaseUpdate::checkFinished);
        auto check = checker->checkAndPrompt();
        // Waits for whichever comes first, so that rows without a dialog need no fixed delay.
        QTRY_VERIFY(dialogs() == 1 || finished.size() == 1);
        QCOMPARE(dialogs(), dialog == 0 ? 0 : 1);
        if (dialog != 0) {
            router::RouterPage *page = m_navigator->dialogs()->pageAt(0);
            QVERIFY(page);
            // The two arguments must be opposites: a mandatory dialog cannot be dismissed.
            QCOMPARE(page->arguments().value(QStringLiteral("mandatory")).toBool(), dialog == 2);
            QCOMPARE(page->arguments().value(QStringLiteral("dismissible")).toBool(), dialog != 2);
            // Closes a mandatory dialog too; with it open, the await below would not come to its
            // end.
            m_navigator->closeDialogs();
        }
        await(std::move(check));
    }

    // No navigator yet: nothing is shown and the release is not marked as offered.
    void noNavigatorYet()
    {
        m_navigator->detachView();
        m_published = release(42);
        auto checker = update(QStringLiteral("41"));
        await(checker->checkAndPrompt());
        QCOMPARE(dialogs(), 0);
        // Had the number been kept here, the check after attachView() would take release 42 as
        // offered and stay silent.
        QVERIFY(!checker->lastPromptedVersionCode());
        m_navigator->attachView();
        auto again = checker->checkAndPrompt();
        QTRY_COMPARE(dialogs(), 1);
        m_navigator->closeDialogs();
        await(std::move(again));
    }

    // A check asked for while one runs, a forced one too, is dropped.
    void overlappingChecksDropped()
    {
        m_published = release(42);
        auto checker = update(QStringLiteral("41"));
        auto first = checker->checkAndPrompt();
        QTRY_COMPARE(dialogs(), 1);
        // Returns although the first dialog is still open, because the call is dropped and does
        // not wait in line.
        await(checker->checkAndPrompt(true));
        // The second call did not even fetch.
        QCOMPARE(m_reads, 1);
        m_navigator->closeDialogs();
        await(std::move(first));
        // The mark of a running check is cleared at its end, so later checks are possible again.
        QVERIFY(!checker->busy());
    }

    // Returns to the foreground check at most every 30 seconds; other lifecycle changes do nothing.
    void resumeInterval()
    {
        lifecycle::LifecycleService lifecycle(lifecycle::LifecycleService::Source::Manual);
        // A hand-moved clock in milliseconds, read by the controller through the lambda below.
        qint64 now = 1000;
        // Nothing is published in this test, so no check opens a dialog and each one ends by
        // itself.
        auto checker = update(QStringLiteral("41"));
        QSignalSpy started(checker.get(), &AppReleaseUpdate::checkStarted);
        AppReleasePromptController prompt(checker, lifecycle, [&now] { return now; });
        const auto away = [&] { lifecycle.setState(lifecycle::LifecycleService::State::Paused); };
        const auto back = [&] { lifecycle.setState(lifecycle::LifecycleService::State::Resumed); };
        away();
        back();
        QTRY_COMPARE(started.size(), 1);
        // The clock stands at 11000, 10 seconds after the check at 1000, which is too early for
        // another.
        now += 10000;
        away();
        back();
        QTest::qWait(20); // a moment in which no check may start
        QCOMPARE(started.size(), 1);
        // Now 31000, exactly 30 seconds after the first check: the limit itself is enough.
        now += 20000; // 30 s after the first
        // The interval is over, but only a change to Resumed may start a check.
        lifecycle.setState(lifecycle::LifecycleService::State::Inactive);
        QTest::qWait(20); // a moment in which no check may start
        QCOMPARE(started.size(), 1);
        back();
        QTRY_COMPARE(started.size(), 2);
        prompt.onSignedIn(); // without a window: at once, and forced
        QTRY_COMPARE(started.size(), 3);
        // The first argument of the third signal tells that this check was forced.
        QCOMPARE(started.value(2).value(0).toBool(), true);
        // The check after the sign-in does not count for the interval.
        now += 1000;
        away();
        back();
        QTRY_COMPARE(started.size(), 3);
    }
};

// Each class is registered by itself, while the single moc include below serves both and has to
// follow their definitions.
VERTA_TEST_CLASS(TstReleaseRules)
VERTA_TEST_CLASS(TstReleaseCheckDecisions)

#include "tst_release_rules.moc"
