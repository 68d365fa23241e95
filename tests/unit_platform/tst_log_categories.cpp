#include <QtTest>

#include "test_registry.h"

#include <QProcess>

// Each area logs through a category of its own ("verta.<area>"): QT_LOGGING_RULES quiets one area
// and leaves the others, and the lines keep their bracketed prefixes as they were.
class TstLogCategories : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rulesSelectAreas_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("mediaRoomShown");
        QTest::addColumn<bool>("prefsShown");
        QTest::newRow("no rules") << QString() << true << true;
        QTest::newRow("media room off") << "verta.media_room=false" << false << true;
        QTest::newRow("preferences' information off") << "verta.prefs.info=false" << true << false;
        QTest::newRow("all areas off but the media room") << "verta.*=false;verta.media_room=true" << true << false;
    }
    void rulesSelectAreas()
    {
        QFETCH(QString, rules);
        QFETCH(bool, mediaRoomShown);
        QFETCH(bool, prefsShown);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        if (!rules.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(VERTA_LOG_RULES_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.contains(QStringLiteral("[media_room] LiveKit core unavailable: probe")), mediaRoomShown);
        QCOMPARE(lines.contains(QStringLiteral("[prefs] preferences not stored: probe")), prefsShown);
    }
};

VERTA_TEST_CLASS(TstLogCategories)
#include "tst_log_categories.moc"
