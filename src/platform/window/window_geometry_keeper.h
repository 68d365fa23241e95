#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class QWindow;

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::window {

// Where a top-level window goes: its normal (not maximised) geometry in device-independent
// pixels, the client area without the frame, and whether it is maximised over it.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    bool operator==(const WindowPlacement &) const = default;
};

// The stored form of a placement: a compact JSON object {"x","y","width","height","maximized"}.
QString encodeWindowPlacement(const WindowPlacement &placement);
// The placement a stored text holds; none when the text is not such an object, or when its
// numbers are not whole, its size is not positive, or a coordinate is beyond any screen.
std::optional<WindowPlacement> decodeWindowPlacement(const QString &text);

// The placement to apply when a window opens. `stored` is the text kept at the last run (absent
// or damaged: ignored); `screens` are the available geometries of the screens there are now, the
// primary one first. A stored window comes back on the screen that holds the largest part of it,
// its size cut to that screen's available area and moved wholly onto it; one that lies on no
// screen any more (a monitor unplugged) is centred on the primary screen. Without a usable stored
// value the window takes `defaultSize`, centred on the primary screen. The size never goes below
// `minimumSize`, nor above a screen's available size unless the minimum needs it. The maximised
// flag is kept as stored.
WindowPlacement placeWindow(const std::optional<QString> &stored, const QList<QRect> &screens, QSize defaultSize,
                            QSize minimumSize);

// Keeps a top-level window's size, position and maximised state across runs in the preference
// store under `window_geometry`. restoreAndShow() places the window (its size at that moment is
// the default, its minimum size the minimum) on the screens there are and shows it, maximised
// when it was. Afterwards every move, resize or change of state is written once the window has
// stayed put for kSaveDelay, and at once when the window is closed, the application quits or the
// window is destroyed; while the window is maximised, minimised or full screen its normal geometry
// is kept. A failed write is logged and changes nothing else. Lives as a child of the window; used
// from the UI thread only.
class WindowGeometryKeeper : public QObject {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("window_geometry");
    static constexpr std::chrono::milliseconds kSaveDelay{400};

    WindowGeometryKeeper(QWindow *window, std::shared_ptr<prefs::PreferenceStore> store);
    ~WindowGeometryKeeper() override;

    void restoreAndShow();
    // Writes the window's placement now (a pending delayed write included).
    void saveNow();
    void setSaveDelay(std::chrono::milliseconds delay) { m_saveTimer.setInterval(delay); }

    // The available geometries of the current screens, the primary one first.
    static QList<QRect> availableScreenGeometries();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The placement to keep, given the one kept so far and the window's geometry and states.
    static WindowPlacement followed(const WindowPlacement &kept, const QRect &geometry, Qt::WindowStates states);
    void scheduleSave();
    void write();

    QPointer<QWindow> m_window;
    std::shared_ptr<prefs::PreferenceStore> m_store;
    QTimer m_saveTimer;
    WindowPlacement m_placement; // the window's placement as last taken from it
    QRect m_seenGeometry;        // and what it had at its last change
    Qt::WindowStates m_seenStates;
    QString m_written; // the stored text as last read or written
};

} // namespace verta::window
