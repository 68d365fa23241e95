#pragma once

#include <QByteArray>
#include <QString>

namespace verta::app_update {

// The batch script that applies an unpacked package: waits two seconds for the application to
// end, copies every file and folder of `payloadFolder` over `applicationFolder` without asking,
// and only when the copy succeeded starts "verta.exe" there anew and deletes itself. When the copy
// fails, the script ends with the copy's error level and leaves itself and the package in place
// for another try; it starts the installed program once more all the same, so the member is not
// left without one. The script is UTF-8 and switches the console to it first. Paths are written with "\" as separator, lines end with a line feed.
QByteArray windowsApplyScript(const QString &payloadFolder, const QString &applicationFolder);

} // namespace verta::app_update
