/*
 * Tells the updater where the running program and the temporary folder lie, starts the update
 * script detached and asks the event loop to end, keeping no state of its own.
 */
#include "core/app_update/update_hand_off.h"

#include "core/core_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace verta::app_update {

namespace {

class SystemHandOff final : public UpdateHandOff {
public:
    QString applicationFolder() const override
    {
        // The canonical path follows symbolic links, so a program started through a link yields
        // the folder of the real file. It is empty when the file no longer exists.
        const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        if (executable.isEmpty())
            return QString();
        return QFileInfo(executable).absolutePath();
    }

    QString temporaryFolder() const override { return QDir::tempPath(); }

    bool startScript(const QString &scriptPath) override
    {
#ifdef Q_OS_WIN
        // Detached, the script outlives this process.
        return QProcess::startDetached(QStringLiteral("cmd.exe"),
                                       {QStringLiteral("/c"), QDir::toNativeSeparators(scriptPath)});
#else
        qCInfo(lcUpdate).noquote() << QStringLiteral("the update script runs only on Windows: ") + scriptPath;
        return false;
#endif
    }

    void exitApplication() override
    {
        QCoreApplication::exit(0);
    }
};

} // namespace

std::shared_ptr<UpdateHandOff> systemUpdateHandOff()
{
    return std::make_shared<SystemHandOff>();
}

} // namespace verta::app_update
