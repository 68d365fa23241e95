/*
 * Runs a separate probe program, whose path comes from the VERTA_LOG_RULES_PROBE macro, and judges
 * logging by the lines it leaves on standard error. The first test varies QT_LOGGING_RULES and
 * checks which areas' lines appear; the second sets no rules and checks prefixes, a foreign line
 * and the length limit. Qt reads the logging variables when its logging starts, so each case needs
 * a fresh process with its own environment.
 */
#include <QtTest>

#include "platform/errors/errors.h"
#include "test_registry.h"

#include <QProcess>

// Each area logs through a category of its own ("verta.<area>"): QT_LOGGING_RULES quiets one area
// and leaves the others, the handler writes each line behind its area's bracketed prefix, and the
// messages of other libraries stay as Qt writes them.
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
        // Qt's rule form is category.type=value, so this turns off only the information level of
        // verta.prefs; the line is expected to vanish because the probe logs it at that level.
        QTest::newRow("preferences' information off") << "verta.prefs.info=false" << true << false;
        // Later rules win over earlier ones in Qt: the wildcard silences verta.prefs, and the
        // second rule brings verta.media_room back.
        QTest::newRow("all areas off but the media room") << "verta.*=false;verta.media_room=true" << true << false;
    }
    void rulesSelectAreas()
    {
        QFETCH(QString, rules);
        QFETCH(bool, mediaRoomShown);
        QFETCH(bool, prefsShown);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Rules or a rules file set in the developer's own environment would be inherited by the
        // probe and change which lines appear.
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

    void handlerWritesTheAreaPrefix()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(VERTA_LOG_RULES_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.contains(QStringLiteral("[secure-storage] write of \"probe\" failed: denied")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("probe.foreign: a line of another library")));
        // A server's long answer stays one bounded line.
        const auto answer = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith(QLatin1String("[supabase] probe failed: HTTP 500 xxx"));
        });
        // Has to come before the size check, which would otherwise dereference the end iterator
        // when no such line was written.
        QVERIFY(answer != lines.end());
        QVERIFY(answer->size() <= verta::kLogLineLimit);
    }
};

VERTA_TEST_CLASS(TstLogCategories)
#include "tst_log_categories.moc"
