#pragma once

#include <QString>
#include <memory>

namespace verta::app_update {

// What the updater needs of the system it runs on: where the installed program lies, where an
// installation attempt may keep its files, and the hand-off itself (starting the script that
// applies the update, then ending this process). Tests give one of their own.
class UpdateHandOff {
public:
    virtual ~UpdateHandOff() = default;

    // The folder of the running executable's resolved path; empty when it cannot be told.
    virtual QString applicationFolder() const = 0;
    // The system's folder for temporary files.
    virtual QString temporaryFolder() const = 0;
    // Starts the command interpreter on the script without waiting for it to end; false when it
    // could not be started (also on a system that has no such interpreter).
    virtual bool startScript(const QString &scriptPath) = 0;
    // Ends the application's process with exit code 0.
    virtual void exitApplication() = 0;
};

// The hand-off of this system: on Windows "cmd.exe /c <script>" started detached and the
// application quit with code 0; elsewhere the script cannot be run and startScript() is false.
std::shared_ptr<UpdateHandOff> systemUpdateHandOff();

} // namespace verta::app_update
