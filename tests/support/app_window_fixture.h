#pragma once

#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/network/connectivity_source.h"
#include "platform/securestorage/secure_store.h"

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace verta::router {
class Router;
}
namespace standin {
class StandinServer;
class AuthModule;
} // namespace standin

namespace verta::testing {

// The launched application window against an embedded stand-in back end, for screen tests:
// own preference file and protected storage, connectivity under the test's control, the
// interface in a chosen language with the onboarding done. Items are found by objectName among
// the visible ones.
class AppWindowFixture {
public:
    AppWindowFixture();
    ~AppWindowFixture();

    // Starts the stand-in and launches the application; false (with `error`) when it did not
    // come up. `localeCode` is the interface language.
    bool start(const QString &localeCode = QStringLiteral("en"));
    void stop();
    // Stops the stand-in while the application keeps running (the back end becomes unreachable).
    void stopServer();
    QString error() const { return m_error; }

    standin::StandinServer *server() const { return m_server.get(); }
    standin::AuthModule *auth() const { return m_auth; }
    QQuickWindow *window() const { return m_window; }
    network::ManualConnectivitySource &connectivity() { return m_connectivity; }
    std::shared_ptr<securestorage::InMemorySecureStore> secureStore() const { return m_secure; }
    router::Router *router() const;
    QString prefsPath() const;

    QQuickItem *item(const QString &name) const;
    static QQuickItem *findVisible(QQuickItem *root, const QString &name);
    QString textOf(const QString &name) const;
    // A control's own label (a button's text, a field's label).
    QString labelOf(const QString &name) const;

    // No stack view is in a page transition (one in transition takes no input).
    bool transitionsSettled() const;
    // The item called `name` once the stack views have settled on it: the same item for 300 ms
    // (a navigation may build the page's item again before its transition starts).
    bool settledScreen(const QString &name, int timeoutMs = 15000);
    // Presses a control the way its click does: a checkable toggles, anything else is clicked.
    // False (with `error`) when the control is missing or disabled.
    bool click(const QString &name);
    bool type(const QString &field, const QString &text);

    QString snackBar() const;
    void clearSnackBars();

    // Signs in with the password through the back-end client (no screen involved).
    bool signIn(const QString &email, const QString &password = QStringLiteral("demo12345"));
    void signOut();

    // Saves the window as <build>/screenshots/<name>.png; the path, or empty on failure.
    QString saveScreenshot(const QString &name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<standin::StandinServer> m_server;
    standin::AuthModule *m_auth = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    network::ManualConnectivitySource m_connectivity;
    std::shared_ptr<securestorage::InMemorySecureStore> m_secure;
    mutable QString m_error;
};

} // namespace verta::testing
