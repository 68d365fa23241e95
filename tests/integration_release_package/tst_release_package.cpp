// The release package the build makes (cpack -G ZIP, with the release manifest beside it), published
// on the stand-in's portal: the release check finds it with its digest, and the self-update
// downloads it, checks it, unpacks the application folder and writes the script that copies it
// over the installation (started only on Windows; here its text is checked). A package or manifest
// whose digest does not match is refused with the update dialog's failure text.
#include <QtTest>

#include "await_task.h"
#include "core/app_update/app_release_check.h"
#include "core/app_update/app_release_update.h"
#include "core/app_update/app_windows_updater.h"
#include "core/app_update/update_dialog_state.h"
#include "core/app_update/update_script.h"
#include "platform/state/provider_container.h"
#include "release_module.h"
#include "standin_server.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::app_update;
using testing::await;

namespace {

const QString kPackageName = QStringLiteral("verta-" VERTA_VERSION "-linux-x64.zip");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An installation of the test's own; records the script it is asked to start.
class RecordingHandOff final : public UpdateHandOff {
public:
    QTemporaryDir installed;
    QTemporaryDir temporary;
    QStringList started;
    int exits = 0;

    QString applicationFolder() const override { return installed.path(); }
    QString temporaryFolder() const override { return temporary.path(); }
    bool startScript(const QString &path) override
    {
        started.append(path);
        return true;
    }
    void exitApplication() override { ++exits; }
};

} // namespace

class TstReleasePackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_packages;
    QByteArray m_zip;
    QJsonObject m_manifest;
    std::unique_ptr<standin::StandinServer> m_server;

    QString packageUrl() const { return m_server->baseUrl() + QStringLiteral("/download/") + kPackageName; }
    // Publishes the built manifest as the portal would: its package at the stand-in's address.
    void publish(QJsonObject manifest, const QByteArray &zip)
    {
        manifest[QStringLiteral("packageUrl")] = packageUrl();
        auto *shelf = standin::ReleaseModule::of(*m_server);
        shelf->setDownload(QStringLiteral("app-release.json"), QJsonDocument(manifest).toJson());
        shelf->setDownload(kPackageName, zip);
    }
    std::shared_ptr<AppWindowsUpdater> updaterFor(std::shared_ptr<RecordingHandOff> handOff) const
    {
        AppWindowsUpdater::Options options;
        options.portalBaseUrl = m_server->baseUrl();
        options.exitDelay = std::chrono::milliseconds(20);
        return std::make_shared<AppWindowsUpdater>(std::move(handOff), options);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString build = qEnvironmentVariable("VERTA_BUILD_DIR");
        QVERIFY(!build.isEmpty());
        QProcess cpack;
        cpack.setProcessChannelMode(QProcess::MergedChannels);
        cpack.start(QStringLiteral(VERTA_CPACK_COMMAND),
                    {QStringLiteral("-G"), QStringLiteral("ZIP"), QStringLiteral("--config"),
                     build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_packages.path()});
        QVERIFY(cpack.waitForFinished(240000));
        const QByteArray said = cpack.readAll();
        QVERIFY2(cpack.exitCode() == 0, said.constData());
        m_zip = contentOf(m_packages.filePath(kPackageName));
        QVERIFY2(!m_zip.isEmpty(), said.constData());
        const QByteArray manifest = contentOf(m_packages.filePath(QStringLiteral("app-release.json")));
        m_manifest = QJsonDocument::fromJson(manifest).object();
        QVERIFY2(!m_manifest.isEmpty(), manifest.constData());
        m_server = std::make_unique<standin::StandinServer>();
        m_server->setLogRequests(false);
        QVERIFY(m_server->listen(0));
    }
    void init() { m_server->reset(); }

    // The manifest as built describes the package beside it, in the form the release check reads.
    void builtManifest()
    {
        const auto release = parseReleaseManifest(QJsonDocument(m_manifest).toJson(), false);
        QVERIFY(release);
        QCOMPARE(release->versionCode, QByteArray(VERTA_BUILD_NUMBER).toInt());
        QCOMPARE(release->versionName, QStringLiteral(VERTA_VERSION));
        QVERIFY2(release->packageUrl.endsWith(QStringLiteral("/download/") + kPackageName),
                 qPrintable(release->packageUrl));
        QCOMPARE(release->sha256, sha256Of(m_zip));
        QCOMPARE(release->minSupported, 1);
        QVERIFY(m_manifest.contains(QStringLiteral("notes")));
    }

    // Served by the portal: found by the release check, downloaded, checked and unpacked into the
    // payload folder as the installation's application folder, and handed to the copy script.
    void checkDownloadUnpack()
    {
        publish(m_manifest, m_zip);
        const auto release = await(AppReleaseCheck(m_server->baseUrl()).fetchLatest());
        QVERIFY(release);
        QCOMPARE(release->packageUrl, packageUrl());
        QCOMPARE(release->sha256, sha256Of(m_zip));

        auto handOff = std::make_shared<RecordingHandOff>();
        auto updater = updaterFor(handOff);
        QString error;
        QStringList statuses;
        await(updater->installFromUrl(
            release->packageUrl, release->sha256, [&](std::exception_ptr e) { error = errorText(e); }, {},
            [&](const QString &s) { statuses.append(s); }));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Загрузка…"), QStringLiteral("Распаковка…"),
                                        QStringLiteral("Подготовка установки…"), QStringLiteral("Перезапуск…")}));
        QCOMPARE(handOff->exits, 1);
        const QDir work(updater->lastWorkingFolder());
        QCOMPARE(contentOf(work.filePath(AppWindowsUpdater::kZipName)), m_zip);

        // The payload is the application folder: the program, and its core where the program
        // looks for it, byte for byte as built.
        const QDir payload(work.filePath(AppWindowsUpdater::kPayloadName));
        QVERIFY(contentOf(payload.filePath(QStringLiteral("bin/verta")))
                    .startsWith("\x7f"
                                "ELF"));
        QCOMPARE(contentOf(payload.filePath(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/" VERTA_LIVEKIT_CORE_NAME))),
                 contentOf(qEnvironmentVariable("VERTA_LIVEKIT_CORE")));
        QVERIFY(QFileInfo::exists(payload.filePath(QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/libverta_napi_stubs.so"))));
        QStringList names;
        QDirIterator files(payload.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            names.append(payload.relativeFilePath(files.next()));
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("bin/verta"),
                                     QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/libverta_napi_stubs.so"),
                                     QStringLiteral(VERTA_MEDIA_LIBRARY_DIR "/" VERTA_LIVEKIT_CORE_NAME)}));

        QCOMPARE(handOff->started, QStringList{work.filePath(AppWindowsUpdater::kScriptName)});
        const QByteArray script = contentOf(handOff->started.first());
        QCOMPARE(script, windowsApplyScript(payload.path(), handOff->installed.path()));
        QString native = QDir::cleanPath(payload.path());
        native.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QString app = QDir::cleanPath(handOff->installed.path());
        app.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QVERIFY(script.contains(QStringLiteral("xcopy /E /Y /I \"%1\\*\" \"%2\\\"\n").arg(native, app).toUtf8()));
        QVERIFY(script.contains(QStringLiteral("start \"\" \"%1\\verta.exe\"\n").arg(app).toUtf8()));
        QVERIFY(script.startsWith("@echo off\n"));
    }

    // A digest that does not match: the manifest's is not the package's, or the package served
    // is not the one the manifest describes. The update dialog offers its failure text and
    // nothing is handed over.
    void digestMismatchRefused_data()
    {
        QTest::addColumn<bool>("wrongManifest");
        QTest::newRow("manifest with another digest") << true;
        QTest::newRow("another package served") << false;
    }
    void digestMismatchRefused()
    {
        QFETCH(bool, wrongManifest);
        QJsonObject manifest = m_manifest;
        QByteArray zip = m_zip;
        if (wrongManifest)
            manifest[QStringLiteral("sha256")] = sha256Of("another package");
        else
            zip[zip.size() / 2] = char(zip.at(zip.size() / 2) ^ 0x21);
        publish(manifest, zip);
        const auto release = await(AppReleaseCheck(m_server->baseUrl()).fetchLatest());
        QVERIFY(release);

        auto handOff = std::make_shared<RecordingHandOff>();
        state::ProviderContainer container({appWindowsUpdaterProvider.overrideWithValue(updaterFor(handOff))});
        AppUpdateDialogState dialog(container);
        dialog.setVersionCode(release->versionCode);
        dialog.setVersionName(release->versionName);
        dialog.setPackageUrl(release->packageUrl);
        dialog.setSha256(release->sha256);
        dialog.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.errorText(),
                                  QStringLiteral("Не удалось обновить. Проверьте интернет. Закройте антивирус, "
                                                 "если блокирует загрузку."),
                                  30000);
        QVERIFY(!dialog.downloading());
        QVERIFY(handOff->started.isEmpty());
        QCOMPARE(handOff->exits, 0);
    }
};

QTEST_GUILESS_MAIN(TstReleasePackage)
#include "tst_release_package.moc"
