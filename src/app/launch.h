#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QQmlApplicationEngine;

namespace verta::app {

class AppServices;

// The steps of the launch sequence. The application fills them with the real services;
// tests replace single steps.
struct LaunchSteps {
    // Guarded: the first of these to throw becomes the launch error and the rest are skipped.
    std::function<QCoro::Task<void>()> initializeBackend; // configuration, back-end client, deep links
    std::function<QCoro::Task<void>()> initializeLocale;  // the stored interface language
    // Only without a launch error.
    std::function<QCoro::Task<void>()> ensurePushReady;
    std::function<std::optional<QString>()> signedInUserId; // the stored session's user, if any
    std::function<QCoro::Task<void>(QString userId)> syncLocaleFromProfile;
    std::chrono::milliseconds profileSyncBound{5000};
};

struct LaunchResult {
    std::exception_ptr error; // none when the application can start
};

// The steps of the running application, over the root's services (which must outlive them).
LaunchSteps applicationLaunchSteps(AppServices &services);

// Binds the router's redirect and page titles to the locale controller and the sign-in state.
void prepareRouter(AppServices &services, const QString &platformRoute);

// Runs the guarded steps, the push readiness and the bounded profile-language sync, in order.
QCoro::Task<LaunchResult> runLaunchSequence(LaunchSteps steps);

// Reads the profile language of a signed-in member, waiting at most `bound`; on the time-out it
// writes its diagnostic line and returns, the read going on in the background.
QCoro::Task<void> syncLocaleFromProfileIfSignedIn(const LaunchSteps &steps);

// The text the launch error view shows for the error.
QString launchErrorText(const std::exception_ptr &error);

// Loads the root view for the outcome: the launch error view, or the application, whose window
// is placed where it was at the last run (WindowGeometryKeeper) and shown.
bool showRootView(QQmlApplicationEngine &engine, AppServices &services, const LaunchResult &result);

// The process entry: prepares the toolkit, runs the launch sequence and the event loop.
int runApplication(int argc, char *argv[]);

} // namespace verta::app
