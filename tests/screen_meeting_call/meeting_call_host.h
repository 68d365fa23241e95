#pragma once

// The meeting call page in a window of its own, as the booking screen would show it, with only the
// libraries below the page (its QML modules and the application container of the test): the page
// opened with its three arguments, found by objectName, driven by real mouse and key events.

#include "container_scope.h"
#include "screens/meeting_call/controllers/meeting_call_screen_state.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace verta::testing {

class MeetingCallHost {
public:
    // Shows the window (1024 x 720) with the application container holding `overrides` and the
    // Russian interface; empty when it runs, else why not.
    QString start(std::vector<state::Override> overrides);
    void stop();

    // Opens the page (as the booking screen pushes it); a title that is not valid is left out.
    bool open(const QString &url, const QString &token, const QVariant &title);
    // The page has closed itself (after hanging up) or was never opened.
    bool closed() const;
    // Closes the page as the navigator would (the back action).
    void closePage();
    meetings::MeetingCallScreenState *state() const;

    QQuickWindow *window() const { return m_view.get(); }
    QQuickItem *item(const QString &name) const;
    QString textOf(const QString &name) const;
    bool click(const QString &name);
    // Every visible control that takes input has a size, lies inside the window and is not covered.
    bool checkLayout(const QString &what);
    QString saveScreenshot(const QString &name) const;
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    std::optional<ContainerScope> m_scope;
    std::unique_ptr<QQuickView> m_view;
    QString m_error;
};

} // namespace verta::testing
