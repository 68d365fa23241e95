/*
 * Runs registerUrlScheme() against a throwaway home and reads back the two files it writes, the
 * desktop entry and mimeapps.list. init() points XDG_DATA_HOME and XDG_CONFIG_HOME into a fresh
 * temporary directory before each row, and cleanup() puts the old values back, so the user's own
 * settings are not touched. The cases cover the quoting of the program path, leaving unchanged
 * files alone, merging into an existing list, and refusing bad input before anything reaches the
 * disk.
 */
#include "platform/deeplink/url_scheme_registration.h"
#include "test_registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using verta::deeplink::registerUrlScheme;
using verta::deeplink::SchemeRegistration;

namespace {

const QString scheme = QStringLiteral("com.example.verta");

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the calling test.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeText(const QString &path, const QByteArray &text)
{
    // The config directory does not exist yet in a fresh home, and opening a file for writing does
    // not create its parent directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Reads the program back out of an Exec value the way a desktop launcher does: first the key
// file's string escapes, then the quoting of the argument.
QString programOfExec(const QString &execValue)
{
    QString unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        if (execValue.at(i) == u'\\' && i + 1 < execValue.size()) {
            const QChar n = execValue.at(++i);
            // An escape other than s, n or t stands for the character itself, which turns a
            // doubled backslash into a single one.
            unescaped.append(n == u's' ? QChar(u' ') : n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n);
        } else {
            unescaped.append(execValue.at(i));
        }
    }
    // Only the quoted form is accepted, so an entry written without quotes fails the round trip
    // even for a path that would not need them.
    if (!unescaped.startsWith(u'"'))
        return QString();
    QString program;
    for (qsizetype i = 1; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        // An unescaped quote ends the program. What follows has to be exactly a space and %u, so a
        // lost or additional argument makes the result empty.
        if (c == u'"')
            return unescaped.mid(i + 1) == QStringLiteral(" %u") ? program : QString();
        if (c == u'\\' && i + 1 < unescaped.size()) {
            program.append(unescaped.at(++i));
        } else if (c == u'%' && i + 1 < unescaped.size() && unescaped.at(i + 1) == u'%') {
            program.append(u'%');
            ++i;
        } else {
            program.append(c);
        }
    }
    // Reached when the closing quote is missing.
    return QString();
}

QString execValueOf(const QString &desktopEntry)
{
    for (const QString &line : desktopEntry.split(QLatin1Char('\n'))) {
        // Takes the first Exec line; the five characters cut off are the key and its equals sign.
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return QString();
}

} // namespace

class SchemeRegistrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // What the two variables held before init() changed them, for cleanup() to put back.
    QByteArray m_oldData, m_oldConfig;

    static void restore(const char *name, const QByteArray &value)
    {
        // qgetenv() gives an empty array for an unset variable, so an empty value is restored by
        // unsetting.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QString desktopFile() const
    {
        return m_home->path() + QStringLiteral("/data/applications/com.example.verta.desktop");
    }
    QString mimeApps() const { return m_home->path() + QStringLiteral("/config/mimeapps.list"); }

private Q_SLOTS:
    // Runs before each data row, so a row cannot find files left by the one before it. The
    // variables have to be set before registerUrlScheme() is called. Neither the data nor the
    // config directory is created here, so the first registration has to make them itself.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/config")));
    }

    void cleanup()
    {
        restore("XDG_DATA_HOME", m_oldData);
        restore("XDG_CONFIG_HOME", m_oldConfig);
        // Destroying the QTemporaryDir removes the directory with all that was written into it.
        m_home.reset();
    }

    void writesDesktopEntryAndDefaultHandler_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain") << QStringLiteral("/opt/verta/verta") << QStringLiteral("Exec=\"/opt/verta/verta\" %u");
        QTest::newRow("spaces") << QStringLiteral("/home/a member/My Apps/verta")
                                << QStringLiteral("Exec=\"/home/a member/My Apps/verta\" %u");
        // The C++ literal doubles each backslash again: four in the source are two in the file,
        // which come down to the single one that quotes the dollar sign or backquote.
        QTest::newRow("dollar and backquote")
            << QStringLiteral("/opt/a$b`c/verta") << QStringLiteral("Exec=\"/opt/a\\\\$b\\\\`c/verta\" %u");
        QTest::newRow("quote") << QStringLiteral("/opt/say \"hi\"/verta")
                               << QStringLiteral("Exec=\"/opt/say \\\\\"hi\\\\\"/verta\" %u");
        QTest::newRow("backslash") << QStringLiteral("/opt/back\\slash/verta")
                                   << QStringLiteral("Exec=\"/opt/back\\\\\\\\slash/verta\" %u");
        // A percent sign is doubled rather than given a backslash, because a single one followed
        // by u would be replaced by the link at launch.
        QTest::newRow("percent") << QStringLiteral("/opt/100%u/verta")
                                 << QStringLiteral("Exec=\"/opt/100%%u/verta\" %u");
        QTest::newRow("non-latin") << QStringLiteral("/home/участник/verta")
                                   << QStringLiteral("Exec=\"/home/участник/verta\" %u");
    }

    void writesDesktopEntryAndDefaultHandler()
    {
        QFETCH(QString, program);
        QFETCH(QString, execLine);
        const SchemeRegistration r = registerUrlScheme(scheme, program);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.changed);

        const QString entry = readText(desktopFile());
        const QStringList lines = entry.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=x-scheme-handler/com.example.verta;")));
        QVERIFY2(lines.contains(execLine), qPrintable(entry));
        // Reading the value back as a launcher would checks the meaning of the line, besides its
        // exact text compared above.
        QCOMPARE(programOfExec(execValueOf(entry)), program);

        // Compares the whole file, so a list made from nothing holds the group, our one line and
        // nothing else.
        QCOMPARE(
            readText(mimeApps()),
            QStringLiteral("[Default Applications]\nx-scheme-handler/com.example.verta=com.example.verta.desktop\n"));
    }

    void rewritesOnlyWhatDiffers()
    {
        const QString program = QStringLiteral("/opt/Verta App/verta");
        QVERIFY(registerUrlScheme(scheme, program).ok);
        // Setting both files back an hour makes a rewrite visible: one done right after the first
        // call could otherwise leave the same time stamp.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString &path : {desktopFile(), mimeApps()}) {
            QFile f(path);
            // Opening with WriteOnly alone would empty the file; ReadWrite keeps the text while
            // still allowing the time to be set.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QString entryBefore = readText(desktopFile());
        const QString listBefore = readText(mimeApps());

        const SchemeRegistration again = registerUrlScheme(scheme, program);
        QVERIFY(again.ok);
        QVERIFY(!again.changed);
        QCOMPARE(QFileInfo(desktopFile()).lastModified(), old);
        QCOMPARE(QFileInfo(mimeApps()).lastModified(), old);
        QCOMPARE(readText(desktopFile()), entryBefore);
        QCOMPARE(readText(mimeApps()), listBefore);

        // The program moved: the entry follows, the list already names it.
        const SchemeRegistration moved = registerUrlScheme(scheme, QStringLiteral("/usr/local/bin/verta"));
        QVERIFY(moved.ok);
        // One rewritten file is enough for changed to be true: here the entry is new while the
        // list keeps its old time.
        QVERIFY(moved.changed);
        QCOMPARE(programOfExec(execValueOf(readText(desktopFile()))), QStringLiteral("/usr/local/bin/verta"));
        QCOMPARE(QFileInfo(mimeApps()).lastModified(), old);
    }

    void keepsTheRestOfMimeAppsList_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("expected");
        const QString ours = QStringLiteral("x-scheme-handler/com.example.verta=com.example.verta.desktop");
        // Without a [Default Applications] group a new one goes to the end of the file, set off by
        // an empty line.
        QTest::newRow("other groups only")
            << QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n")
            << QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n") + ours
                   + QStringLiteral("\n");
        // A new line joins the end of its group, ahead of the empty line before the next group, so
        // it does not land under [Added Associations].
        QTest::newRow("other defaults") << QByteArray(
            "[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n")
                                        << QStringLiteral("[Default Applications]\ntext/html=browser.desktop\n") + ours
                                               + QStringLiteral(
                                                   "\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
        // An old handler is replaced where it stands, so the order of the other lines stays the
        // same.
        QTest::newRow("another handler of our scheme") << QByteArray(
            "[Default Applications]\nx-scheme-handler/com.example.verta=old.desktop\ntext/html=browser.desktop\n")
                                                       << QStringLiteral("[Default Applications]\n") + ours
                                                              + QStringLiteral("\ntext/html=browser.desktop\n");
        // Both lines count as our key, with or without blanks around the equals sign. One line is
        // left in their place, so no older handler can compete with it.
        QTest::newRow("our key twice") << QByteArray(
            "[Default Applications]\nx-scheme-handler/com.example.verta = a.desktop\n"
            "x-scheme-handler/com.example.verta=b.desktop\n")
                                       << QStringLiteral("[Default Applications]\n") + ours + QStringLiteral("\n");
        // Keys are compared as a whole: the one ending in verta2 begins with ours but belongs to
        // another scheme, so it stays and ours is added.
        QTest::newRow("similar scheme untouched")
            << QByteArray("[Default Applications]\nx-scheme-handler/com.example.verta2=other.desktop\n")
            << QStringLiteral("[Default Applications]\nx-scheme-handler/com.example.verta2=other.desktop\n") + ours
                   + QStringLiteral("\n");
        // The result uses plain line feeds throughout, and the last line gets its missing end
        // before ours is added; otherwise the two would run together.
        QTest::newRow("windows line ends, no final line end")
            << QByteArray("[Default Applications]\r\ntext/html=browser.desktop")
            << QStringLiteral("[Default Applications]\ntext/html=browser.desktop\n") + ours + QStringLiteral("\n");
        QTest::newRow("comments kept")
            << QByteArray("# edited by hand\n[Default Applications]\n# browsers\ntext/html=browser.desktop\n")
            << QStringLiteral("# edited by hand\n[Default Applications]\n# browsers\ntext/html=browser.desktop\n")
                   + ours + QStringLiteral("\n");
    }

    void keepsTheRestOfMimeAppsList()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QString, expected);
        writeText(mimeApps(), existing);
        const SchemeRegistration r = registerUrlScheme(scheme, QStringLiteral("/opt/verta/verta"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readText(mimeApps()), expected);
        // Once in place, nothing more changes.
        QVERIFY(!registerUrlScheme(scheme, QStringLiteral("/opt/verta/verta")).changed);
        QCOMPARE(readText(mimeApps()), expected);
    }

    void refusesUnsafeInput_data()
    {
        QTest::addColumn<QString>("schemeName");
        QTest::addColumn<QString>("program");
        QTest::newRow("relative program") << scheme << QStringLiteral("verta");
        QTest::newRow("empty program") << scheme << QString();
        // Written as it stands, this path would break its line and put a second Exec line into the
        // entry.
        QTest::newRow("line break in program") << scheme << QStringLiteral("/opt/v\nExec=/bin/sh -c evil");
        // The scheme becomes part of the desktop file's name, so slashes and dots in it could lead
        // out of the applications directory.
        QTest::newRow("scheme with slash") << QStringLiteral("../../evil") << QStringLiteral("/opt/verta/verta");
        QTest::newRow("scheme with space") << QStringLiteral("com example") << QStringLiteral("/opt/verta/verta");
        QTest::newRow("empty scheme") << QString() << QStringLiteral("/opt/verta/verta");
        QTest::newRow("scheme starting with digit") << QStringLiteral("1abc") << QStringLiteral("/opt/verta/verta");
    }

    void refusesUnsafeInput()
    {
        QFETCH(QString, schemeName);
        QFETCH(QString, program);
        const SchemeRegistration r = registerUrlScheme(schemeName, program);
        QVERIFY(!r.ok);
        QVERIFY(!r.changed);
        QVERIFY(!r.error.isEmpty());
        // Not even a directory may appear, so the input has to be checked before the first step
        // that touches the disk.
        QVERIFY(QDir(m_home->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
};

VERTA_TEST_CLASS(SchemeRegistrationTest)
#include "tst_scheme_registration.moc"
