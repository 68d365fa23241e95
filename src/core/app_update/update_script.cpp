/*
 * Builds the text of the batch file that replaces the installed program, from the two folders
 * alone; it touches no file, so it gives the same bytes on any platform.
 */
#include "core/app_update/update_script.h"

#include <QDir>
#include <QStringList>

namespace verta::app_update {

namespace {

// Cleaning drops a trailing slash, so "C:/Apps/verta/" becomes "C:\Apps\verta" and the names
// appended later get exactly one separator.
QString windowsPath(const QString &path)
{
    QString native = QDir::cleanPath(path);
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return native;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QByteArray windowsApplyScript(const QString &payloadFolder, const QString &applicationFolder)
{
    const QString payload = windowsPath(payloadFolder);
    const QString app = windowsPath(applicationFolder);
    const QString exe = quoted(app + QStringLiteral("\\verta.exe"));
    // "if errorlevel 1" holds for 1 and above. The error level is saved before "start", which
    // could change it. The empty quotes after "start" are the window title; without them the
    // quoted program path would be taken for it.
    const QStringList lines{
        QStringLiteral("@echo off"),
        // The script is UTF-8: the folders may hold any letters (a Cyrillic user name).
        QStringLiteral("chcp 65001 >nul"),
        QStringLiteral("timeout /t 2 /nobreak >nul"),
        QStringLiteral("xcopy /E /Y /I ") + quoted(payload + QStringLiteral("\\*")) + QLatin1Char(' ')
            + quoted(app + QLatin1Char('\\')),
        // xcopy's error level: 0 copied; 1 nothing found; 2 interrupted; 4 not started; 5 write error.
        QStringLiteral("if errorlevel 1 goto copy_failed"),
        QStringLiteral("start \"\" ") + exe,
        QStringLiteral("del \"%~f0\""),
        QStringLiteral("exit /b 0"),
        QStringLiteral(":copy_failed"),
        QStringLiteral("set copy_error=%errorlevel%"),
        QStringLiteral("start \"\" ") + exe,
        QStringLiteral("exit /b %copy_error%"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace verta::app_update
