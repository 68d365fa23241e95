#pragma once

// The application run inside the test process beside an installed program the test cannot look
// into: the same screens over a stand-in of its own with the same demo data, from the same fresh
// state (no preferences, the language not yet chosen, signed out), in a window of the same size.
// Where an item lies in this window is where the installed program shows it, so the test finds an
// item here by objectName, checks that the installed program's window shows the same pixels there
// and presses the installed program at that point with the display's own input events.

#include "app_window_fixture.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>

namespace verta::testing {

class ScreenTwin {
public:
    // Starts the stand-in and launches the application for a first run; false (with error())
    // when it did not come up.
    bool start() { return m_app.start(QString()); }
    QString error() const { return m_error.isEmpty() ? m_app.error() : m_error; }

    QQuickWindow *window() const { return m_app.window(); }
    QImage grab() const;

    // The window rectangle of the visible item called `name` once it is enabled, has a size and
    // has kept its place for 600 ms with no page in transition; an empty rectangle (with error())
    // when that does not happen within `timeoutMs`.
    QRectF settledRect(const QString &name, int timeoutMs = 20000);
    // A property of the visible item called `name` (invalid when it is not shown).
    QVariant property(const QString &name, const char *property) const;
    // A mouse press and release at the centre of the item (as settledRect() finds it).
    bool click(const QString &name);
    // Signs in with the password through the back-end client (no screen involved).
    bool signIn(const QString &email, const QString &password) { return m_app.signIn(email, password); }

private:
    AppWindowFixture m_app;
    QString m_error;
};

} // namespace verta::testing
