#pragma once

#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/network/connectivity_source.h"
#include "platform/prefs/preference_store.h"
#include "platform/securestorage/secure_store.h"
#include "platform/state/provider_container.h"
#include "in_memory_secure_store.h"
#include "manual_connectivity_source.h"

#include <vector>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace verta::router {
class Router;
}
namespace verta::app {
class AppServices;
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
    // come up. `localeCode` is the interface language (empty: a first run, the language not yet
    // chosen); `overrides` replace providers of the application's container (fakes of platform
    // services, a fake media room).
    bool start(const QString &localeCode = QStringLiteral("en"), std::vector<state::Override> overrides = {});
    void stop();
    // Stops the stand-in while the application keeps running (the back end becomes unreachable).
    void stopServer();
    QString error() const { return m_error; }

    standin::StandinServer *server() const { return m_server.get(); }
    standin::AuthModule *auth() const { return m_auth; }
    QQuickWindow *window() const { return m_window; }
    // The application's composition root while the application runs.
    app::AppServices *services() const { return m_services.get(); }
    // The running application's preference store (none before start()).
    std::shared_ptr<prefs::PreferenceStore> preferences() const;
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
    // Presses a control as a person does: scrolls it into view if it lies outside its list, then
    // a mouse press and release at its centre in window coordinates. False (with `error`) when the
    // control is missing, disabled, has no size, lies outside the window or is covered there.
    bool click(const QString &name);
    bool clickItem(QQuickItem *item, const QString &name);
    // Clicks into the field's input, selects what it holds (Ctrl+A), erases it and types `text`
    // key by key (any letters, Cyrillic too); a line break is typed as Return.
    bool type(const QString &field, const QString &text);
    // Key clicks into the focused item of the window.
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void typeText(const QString &text);
    // Drags with the mouse from one point to another (window coordinates) in small steps.
    void drag(QPointF from, QPointF to, int steps = 12);
    // Pulls the list down from its top with the mouse, past a pull-to-refresh's threshold (a list
    // overshoots by about half the drag), and lets go. False (with `error`) when the list is not
    // shown with room for the pull.
    bool pullDown(const QString &list, qreal distance = 240);
    // Turns the mouse wheel over `item` (positive: towards the end of a list).
    void wheel(QQuickItem *item, int notches, Qt::Orientation orientation = Qt::Vertical);

    // The shared layout check: every visible, enabled item that takes input has a size, lies
    // inside the window and is the item found at its own centre. While a modal popup is open only
    // the popups are checked (the page lies under the dimmer). False (with `error` naming the
    // screen and the item) at the first failure.
    bool checkLayout(const QString &screen);
    // Part of the layout check: no visible text draws an icon as a text glyph (a lone symbol or
    // emoji in a font other than the icon set's). False (with `error` naming the text) otherwise.
    bool checkIconsDrawn(const QString &screen);
    // The topmost item that takes input at a point of the window, as a press there would find it.
    QQuickItem *inputItemAt(QPointF scenePoint) const;
    // Resizes the window (as a person drags its border) and waits for the layout to follow.
    bool resizeWindow(QSize size);

    QString snackBar() const;
    void clearSnackBars();

    // Signs in with the password through the back-end client (no screen involved).
    bool signIn(const QString &email, const QString &password = QStringLiteral("demo12345"));
    void signOut();

    // Waits until the scene is at rest as a person would look at it: no page transition runs, no
    // popup is opening or closing, no shown picture is still loading, and a frame has been drawn
    // since. False when it does not come to rest within `timeoutMs`.
    bool waitForRest(int timeoutMs = 5000) const;
    // Waits until the item stops moving on screen (a banner sliding in, a sheet rising). False
    // when it does not, or goes away meanwhile.
    static bool waitStill(QQuickItem *item);
    // Saves the window as <build>/screenshots/<name>.png once the scene is at rest (waitForRest,
    // which may time out: the window is saved as it is then); the path, or empty on failure.
    QString saveScreenshot(const QString &name) const;
    // Whether a shown picture's rounded corners show what lies behind it: the window grabbed with
    // the picture and with it hidden agree at a pixel inside each corner of the part it is painted
    // in (its paintedWidth and paintedHeight, centred, when it has them) and differ at its centre.
    // False (with `error` naming the corner) otherwise.
    bool cornersShowBackground(QQuickItem *picture);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<standin::StandinServer> m_server;
    standin::AuthModule *m_auth = nullptr;
    std::unique_ptr<app::AppServices> m_services;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    network::ManualConnectivitySource m_connectivity;
    std::shared_ptr<securestorage::InMemorySecureStore> m_secure;
    mutable QString m_error;
    quint64 m_wheelStamp = 0;
};

} // namespace verta::testing
