/*
 * Checks two scoped test helpers: one replaces the build settings that appinfo reports, the other
 * collects the lines written through the log.
 */
#include <QtTest>

#include "config/build_settings.h"
#include "core/core_logging.h"
#include "platform/log/log.h"
#include "container_scope.h"
#include "test_registry.h"
#include "test_support.h"

using namespace verta;

class TstBuildSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theContainersSettingsAreInEffect()
    {
        config::BuildSettings s = config::BuildSettings::compiled();
        s.supabaseUrl = QStringLiteral("  ");
        {
            testing::SettingsScope scope(s);
            QCOMPARE(appinfo::buildSettings().supabaseUrl, QStringLiteral("  "));
        }
        // The inner block has closed, so the scope must have put the compiled URL back; a blank
        // one left behind would reach later tests.
        QCOMPARE(appinfo::buildSettings().supabaseUrl, config::BuildSettings::compiled().supabaseUrl);
    }
    void logLinesReachTheSink()
    {
        testing::LogCapture cap;
        log::line(lcDirectus(), QStringLiteral("[directus] тест"));
        QVERIFY(cap.contains(QStringLiteral("[directus] тест")));
    }
};

VERTA_TEST_CLASS(TstBuildSettings)
#include "tst_build_settings.moc"
