#include "platform/window/window_geometry_keeper.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/prefs/preference_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace verta::window {

namespace {

// Coordinates beyond this lie on no screen there could be; larger numbers are damage.
constexpr double kCoordinateLimit = 1 << 20;

std::optional<int> wholeNumber(const QJsonValue &value, double low, double high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return std::nullopt;
    return int(d);
}

// `size` cut to `area`, but never below `minimum`.
QSize fitted(QSize size, QSize area, QSize minimum)
{
    return {std::max(minimum.width(), std::min(size.width(), area.width())),
            std::max(minimum.height(), std::min(size.height(), area.height()))};
}

// The start of a span of `length` inside [low, low + room): as near `start` as fits; at `low`
// when the span is longer than the room.
int inside(int start, int length, int low, int room)
{
    return std::max(low, std::min(start, low + room - length));
}

QRect centredIn(QSize size, const QRect &area)
{
    return {inside(area.x() + (area.width() - size.width()) / 2, size.width(), area.x(), area.width()),
            inside(area.y() + (area.height() - size.height()) / 2, size.height(), area.y(), area.height()),
            size.width(), size.height()};
}

qint64 areaOf(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

} // namespace

QString encodeWindowPlacement(const WindowPlacement &placement)
{
    const QJsonObject o{{QStringLiteral("x"), placement.geometry.x()},
                        {QStringLiteral("y"), placement.geometry.y()},
                        {QStringLiteral("width"), placement.geometry.width()},
                        {QStringLiteral("height"), placement.geometry.height()},
                        {QStringLiteral("maximized"), placement.maximized}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<WindowPlacement> decodeWindowPlacement(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto x = wholeNumber(o.value(QStringLiteral("x")), -kCoordinateLimit, kCoordinateLimit);
    const auto y = wholeNumber(o.value(QStringLiteral("y")), -kCoordinateLimit, kCoordinateLimit);
    const auto width = wholeNumber(o.value(QStringLiteral("width")), 1, kCoordinateLimit);
    const auto height = wholeNumber(o.value(QStringLiteral("height")), 1, kCoordinateLimit);
    const QJsonValue maximized = o.value(QStringLiteral("maximized"));
    if (!x || !y || !width || !height || !(maximized.isBool() || maximized.isUndefined()))
        return std::nullopt;
    return WindowPlacement{QRect(*x, *y, *width, *height), maximized.toBool(false)};
}

WindowPlacement placeWindow(const std::optional<QString> &stored, const QList<QRect> &screens, QSize defaultSize,
                            QSize minimumSize)
{
    const QSize minimum = minimumSize.expandedTo(QSize(1, 1));
    QList<QRect> areas;
    for (const QRect &s : screens)
        if (!s.isEmpty())
            areas.append(s);
    // Without any screen to go by, the window goes where the platform puts a window at the origin.
    if (areas.isEmpty())
        areas.append(QRect(QPoint(0, 0), defaultSize.expandedTo(minimum)));
    const QRect &primary = areas.first();

    const std::optional<WindowPlacement> kept = stored ? decodeWindowPlacement(*stored) : std::nullopt;
    if (!kept)
        return {centredIn(fitted(defaultSize, primary.size(), minimum), primary), false};

    const QRect &was = kept->geometry;
    qsizetype best = -1;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const qint64 a = areaOf(was.intersected(areas.at(i)));
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (best < 0) // its screen is gone
        return {centredIn(fitted(was.size(), primary.size(), minimum), primary), kept->maximized};
    const QRect &area = areas.at(best);
    const QSize size = fitted(was.size(), area.size(), minimum);
    return {QRect(inside(was.x(), size.width(), area.x(), area.width()),
                  inside(was.y(), size.height(), area.y(), area.height()), size.width(), size.height()),
            kept->maximized};
}

WindowGeometryKeeper::WindowGeometryKeeper(QWindow *window, std::shared_ptr<prefs::PreferenceStore> store)
    : QObject(window), m_window(window), m_store(std::move(store))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowGeometryKeeper::saveNow);
}

WindowGeometryKeeper::~WindowGeometryKeeper()
{
    // The window is being destroyed and may not be asked any more: a change not yet written is
    // written as it was last seen.
    if (m_saveTimer.isActive()) {
        m_placement = followed(m_placement, m_seenGeometry, m_seenStates);
        write();
    }
}

QList<QRect> WindowGeometryKeeper::availableScreenGeometries()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append(screen->availableGeometry());
    return areas;
}

void WindowGeometryKeeper::restoreAndShow()
{
    if (!m_window)
        return;
    std::optional<QString> stored;
    try {
        stored = m_store ? m_store->getString(kPreferenceKey) : std::nullopt;
    } catch (...) {
        // An unreadable store reads as nothing kept.
    }
    m_written = stored.value_or(QString());
    m_placement = placeWindow(stored, availableScreenGeometries(), m_window->size(), m_window->minimumSize());
    m_window->setGeometry(m_placement.geometry);

    connect(m_window, &QWindow::xChanged, this, &WindowGeometryKeeper::scheduleSave);
    connect(m_window, &QWindow::yChanged, this, &WindowGeometryKeeper::scheduleSave);
    connect(m_window, &QWindow::widthChanged, this, &WindowGeometryKeeper::scheduleSave);
    connect(m_window, &QWindow::heightChanged, this, &WindowGeometryKeeper::scheduleSave);
    connect(m_window, &QWindow::windowStateChanged, this, &WindowGeometryKeeper::scheduleSave);
    m_window->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometryKeeper::saveNow);

    if (m_placement.maximized) {
        // The platform window is made in the normal geometry first, so that it is what the
        // window returns to when it is no longer maximised.
        m_window->create();
        m_window->showMaximized();
    } else {
        m_window->show();
    }
}

void WindowGeometryKeeper::scheduleSave()
{
    if (m_window) {
        m_seenGeometry = m_window->geometry();
        m_seenStates = m_window->windowStates();
    }
    m_saveTimer.start();
}

void WindowGeometryKeeper::saveNow()
{
    m_saveTimer.stop();
    if (m_window)
        m_placement = followed(m_placement, m_window->geometry(), m_window->windowStates());
    write();
}

WindowPlacement WindowGeometryKeeper::followed(const WindowPlacement &kept, const QRect &geometry,
                                               Qt::WindowStates states)
{
    // A minimised or full-screen window keeps what it had before.
    if (states & (Qt::WindowMinimized | Qt::WindowFullScreen))
        return kept;
    // Only a window in its normal state tells its normal geometry: a maximised one has the
    // screen's (and some platforms report the new size before the new state, which is why this
    // is asked only once the window has settled).
    if (states & Qt::WindowMaximized)
        return {kept.geometry, true};
    return {geometry, false};
}

void WindowGeometryKeeper::write()
{
    if (!m_store || m_placement.geometry.isEmpty())
        return;
    const QString text = encodeWindowPlacement(m_placement);
    if (text == m_written)
        return;
    try {
        m_store->setString(kPreferenceKey, text);
        m_written = text;
    } catch (...) {
        qCWarning(lcWindow).noquote() << QStringLiteral("geometry not saved: ") + errorText(std::current_exception());
    }
}

bool WindowGeometryKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        saveNow();
    return QObject::eventFilter(watched, event);
}

} // namespace verta::window
