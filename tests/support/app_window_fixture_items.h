#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace verta::testing {

class AppWindowFixture;

// How the window fixture reads the item tree as a person sees it: what is drawn, what takes
// input and where, and when the scene has come to rest. Shared by the fixture's files.
namespace window_items {

// Every item drawn under `root`, by the item tree: a screen made by a loader or a stack view is
// not always an object child of the item it is shown in, so QObject::findChildren misses it.
QList<QQuickItem *> itemsUnder(QQuickItem *root);

bool isOverlay(const QQuickItem *item);
bool isPopupItem(const QQuickItem *item);
// The topmost item that takes input at a point, as a press there would find it.
QQuickItem *topmostAt(QQuickItem *item, QPointF scenePoint);
// The part of the item a person can see: its scene rectangle cut by every clipping ancestor.
QRectF visibleSceneRect(const QQuickItem *item);
QString describe(const QQuickItem *item);
// The visible, enabled items under `item` that take input.
void collectInputItems(QQuickItem *item, QList<QQuickItem *> &out);
QQuickItem *flickableAncestor(QQuickItem *item);
// A snack bar passes over the page and leaves by itself: it does not count as covering it.
bool passingOver(const QQuickItem *item);
// Waits until the item stops moving (a drawer sliding in, a sheet rising, a list settling).
// False when it does not, or when it goes away meanwhile (a list made its delegates anew).
bool waitStill(const QPointer<QQuickItem> &item);
// No popup is opening or closing (a closing sheet's dimmer still stops presses).
bool popupsSettled(QQuickWindow *window);
// Waits until no stack view is in a transition and no popup is opening or closing.
bool waitSettled(const AppWindowFixture &app);
// No picture shown under `root` is still loading its source.
bool picturesLoaded(QQuickItem *root);
// Asks the window for a frame and waits until it has been drawn (up to `timeoutMs`).
bool waitFrameDrawn(QQuickWindow *window, int timeoutMs = 500);

} // namespace window_items
} // namespace verta::testing
