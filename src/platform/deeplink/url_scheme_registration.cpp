/*
 * Makes the desktop open links of a custom scheme with this program, for the current user.
 * registerUrlScheme() checks its input and passes it to the registerPlatform() compiled for the
 * system: a desktop entry and mimeapps.list on Unix other than macOS, keys under HKEY_CURRENT_USER
 * on Windows, a plain failure elsewhere. The functions in xdg only turn text into text; reading
 * and writing files is left to registerPlatform() and writeIfDiffers(). What is already in place
 * is not written again, and `changed` tells whether something was.
 */
#include "platform/deeplink/url_scheme_registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace verta::deeplink {

// An ASCII letter, then letters, digits, '+', '-' or '.': "com.example.verta" passes, "1abc" and
// "a_b" do not. Since no slash, backslash, ';' or '=' gets through, the code below puts the scheme
// unescaped into file names, registry paths and key file lines.
bool isValidScheme(const QString &scheme)
{
    // isLetter() is also true for letters such as 'é', hence the limit to ASCII.
    if (scheme.isEmpty() || !scheme.at(0).isLetter() || scheme.at(0).unicode() > 0x7f)
        return false;
    for (const QChar c : scheme) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                             || c == u'+' || c == u'-' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

namespace {

// A line break in a path or name would start a new line in the desktop entry.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

SchemeRegistration failed(QString error)
{
    SchemeRegistration r;
    r.error = std::move(error);
    return r;
}

} // namespace

namespace xdg {

// Two layers of escaping, undone by the reader in reverse order. The path /opt/a$b becomes
// /opt/a\$b in the loop and "/opt/a\\$b" at the end; a backslash in the path ends up as four.
QString quotedExecArgument(const QString &executablePath)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; a literal '%' is "%%".
    QString quoted;
    for (const QChar c : executablePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted.append(u'\\');
        if (c == u'%')
            quoted.append(u'%');
        quoted.append(c);
    }
    // The enclosing quotes are added after the loop so that they are not escaped themselves. The
    // doubling comes last because it has to cover the backslashes the loop put in.
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The key file's own escape for string values comes on top: every backslash is doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString desktopEntry(const QString &scheme, const QString &executablePath, const QString &displayName)
{
    // Only the backslash needs escaping here: registerUrlScheme() has already refused names with
    // line breaks or other control characters.
    QString name = displayName;
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // All three values go in with one arg() call, so a "%1" inside the name or path is not taken
    // for a placeholder, as it could be with chained calls. The "%u" has no digit and stays, for
    // the launcher to replace with the link.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/%3;\n")
        .arg(name, quotedExecArgument(executablePath), scheme);
}

// Gives the text of mimeapps.list with this program as the handler of the scheme and the other
// entries kept. Applied to its own result it changes nothing, so a second registration finds the
// file as it should be. Handlers listed for the scheme before are replaced.
QString withDefaultHandler(const QString &existing, const QString &scheme, const QString &desktopId)
{
    const QString group = QStringLiteral("[Default Applications]");
    const QString key = QStringLiteral("x-scheme-handler/") + scheme;
    const QString entry = key + QLatin1Char('=') + desktopId;

    QString text = existing;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty last element. It is dropped because both returns add the
    // line break again; otherwise the file would grow by an empty line each time.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    qsizetype groupAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == group) {
            groupAt = i;
            break;
        }
    }
    // Without the group, it is added at the end, after an empty line if there is text before it.
    // Empty input gives just the group and the entry.
    if (groupAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(group);
        lines.append(entry);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // The group reaches to the next line that starts with '[' or to the end of the text.
    qsizetype groupEnd = lines.size();
    for (qsizetype i = groupAt + 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().startsWith(QLatin1Char('['))) {
            groupEnd = i;
            break;
        }
    }
    // Our key once, where it was first; later copies of it go.
    qsizetype ours = -1;
    // The last line of the group that is not blank. A new entry goes right behind it, ahead of the
    // blank lines before the next group: with the group at 0, an entry at 1, a blank at 2 and
    // "[Other]" at 3, it is inserted at 2.
    qsizetype lastContent = groupAt;
    for (qsizetype i = groupAt + 1; i < groupEnd;) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so a scheme that merely begins like ours is left alone.
        if (eq > 0 && line.left(eq).trimmed() == key) {
            if (ours < 0) {
                ours = i;
                lines[i] = entry;
            } else {
                lines.removeAt(i);
                // The lines behind have moved up by one: the group ends earlier, and the next line
                // to look at is now at the same index, so `i` stays.
                --groupEnd;
                continue;
            }
        }
        if (!line.trimmed().isEmpty())
            lastContent = i;
        ++i;
    }
    if (ours < 0)
        lines.insert(lastContent + 1, entry);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace xdg

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

QString xdgHome(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative path in the variable is ignored in favour of the default under the home
    // directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

// Writes `content` to `path` unless the file already holds exactly that.
bool writeIfDiffers(const QString &path, const QByteArray &content, bool &changed, QString &error)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // Only ever set, never cleared, so one flag can gather the result of several files.
    changed = true;
    return true;
}

SchemeRegistration registerPlatform(const QString &scheme, const QString &executablePath, const QString &displayName)
{
    SchemeRegistration r;
    const QString desktopId = scheme + QStringLiteral(".desktop");
    const QString applications =
        xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications");
    // The desktop entry comes first, so that mimeapps.list does not name an entry that could not
    // be written. If the second step fails, `changed` may be true along with an error.
    if (!writeIfDiffers(applications + QLatin1Char('/') + desktopId,
                        xdg::desktopEntry(scheme, executablePath, displayName).toUtf8(), r.changed, r.error))
        return r;

    const QString mimeApps = xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/mimeapps.list");
    QString existing;
    QFile current(mimeApps);
    if (current.exists()) {
        // A missing file counts as empty, but one that cannot be read ends the registration: going
        // on with empty text would replace all the user's other associations.
        if (!current.open(QIODevice::ReadOnly)) {
            r.error = QStringLiteral("cannot read ") + mimeApps;
            return r;
        }
        existing = QString::fromUtf8(current.readAll());
    }
    if (!writeIfDiffers(mimeApps, xdg::withDefaultHandler(existing, scheme, desktopId).toUtf8(), r.changed, r.error))
        return r;
    r.ok = true;
    return r;
}

#elif defined(Q_OS_WIN)

SchemeRegistration registerPlatform(const QString &scheme, const QString &executablePath, const QString &displayName)
{
    SchemeRegistration r;
    const QString exe = QDir::toNativeSeparators(executablePath);
    // A quotation mark would end the quoted program path in the command below.
    if (exe.contains(QLatin1Char('"')))
        return failed(QStringLiteral("the program path holds a quotation mark"));
    // In the native format '/' separates subkeys and "Default" stands for the unnamed value of a
    // key.
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\") + scheme, QSettings::NativeFormat);
    const auto setIfDiffers = [&](const QString &name, const QString &value) {
        // The test for presence matters for "URL Protocol", whose value is empty: a missing value
        // also reads as an empty string and would not be written.
        if (!key.contains(name) || key.value(name).toString() != value) {
            key.setValue(name, value);
            r.changed = true;
        }
    };
    setIfDiffers(QStringLiteral("Default"), QStringLiteral("URL:") + displayName);
    setIfDiffers(QStringLiteral("URL Protocol"), QString());
    setIfDiffers(QStringLiteral("DefaultIcon/Default"), QLatin1Char('"') + exe + QStringLiteral("\",0"));
    // Program and link are quoted separately, so a path with spaces stays one argument. Windows
    // puts the link in place of %1.
    setIfDiffers(QStringLiteral("shell/open/command/Default"), QLatin1Char('"') + exe + QStringLiteral("\" \"%1\""));
    // setValue() reports no failure; status() is reliable for these writes only after sync().
    key.sync();
    if (key.status() != QSettings::NoError) {
        r.error = QStringLiteral("cannot write the registry key of ") + scheme;
        return r;
    }
    r.ok = true;
    return r;
}

#else

SchemeRegistration registerPlatform(const QString &, const QString &, const QString &)
{
    return failed(QStringLiteral("link schemes are not registered on this system"));
}

#endif

} // namespace

SchemeRegistration registerUrlScheme(const QString &scheme, const QString &executablePath, const QString &displayName)
{
    if (!isValidScheme(scheme))
        return failed(QStringLiteral("not a valid link scheme: ") + scheme);
    // The desktop starts the program from a directory of its own choosing, where a relative path
    // would lead elsewhere.
    if (executablePath.isEmpty() || !QDir::isAbsolutePath(executablePath) || hasControlCharacters(executablePath))
        return failed(QStringLiteral("the program path is not an absolute path"));
    if (hasControlCharacters(displayName))
        return failed(QStringLiteral("the display name holds control characters"));
    return registerPlatform(scheme, executablePath, displayName);
}

} // namespace verta::deeplink
