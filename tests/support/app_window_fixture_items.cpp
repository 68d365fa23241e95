#include "app_window_fixture_items.h"

#include "app_window_fixture.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <QtTest>

namespace verta::testing::window_items {

QList<QQuickItem *> itemsUnder(QQuickItem *root)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> next{root};
    while (!next.isEmpty()) {
        const auto kids = next.takeLast()->childItems();
        out.append(kids);
        next.append(kids);
    }
    return out;
}

bool isOverlay(const QQuickItem *item)
{
    return item->inherits("QQuickOverlay");
}

bool isPopupItem(const QQuickItem *item)
{
    return item->inherits("QQuickPopupItem");
}

namespace {

// An item a press can land on: it accepts mouse buttons or carries a pointer handler.
bool takesInput(const QQuickItem *item)
{
    if (item->acceptedMouseButtons() != Qt::NoButton)
        return true;
    const auto kids = item->children();
    for (const QObject *o : kids) {
        if (o->inherits("QQuickPointerHandler"))
            return true;
    }
    return false;
}

// Children in the order they are drawn (by z, ties in declaration order).
QList<QQuickItem *> paintOrder(const QQuickItem *item)
{
    QList<QQuickItem *> kids = item->childItems();
    std::stable_sort(kids.begin(), kids.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return kids;
}

// The overlay holds the popups (a closed drawer among them, waiting for a swipe from its edge); it
// stops a press only while a modal popup is open.
bool hasOpenModalPopup(const QQuickItem *overlay)
{
    const auto kids = overlay->childItems();
    for (const QQuickItem *k : kids) {
        if (isPopupItem(k) && k->isVisible() && k->parent() && k->parent()->property("modal").toBool())
            return true;
    }
    return false;
}

} // namespace

QQuickItem *topmostAt(QQuickItem *item, QPointF scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !QRectF(0, 0, item->width(), item->height()).contains(local))
        return nullptr;
    const QList<QQuickItem *> kids = paintOrder(item);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        if (QQuickItem *found = topmostAt(*it, scenePoint))
            return found;
    }
    if (isOverlay(item) && !hasOpenModalPopup(item))
        return nullptr;
    return takesInput(item) && item->contains(local) ? item : nullptr;
}

QRectF visibleSceneRect(const QQuickItem *item)
{
    QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (a->clip())
            r &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    }
    return r;
}

QString describe(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *a = item; a && names.size() < 4; a = a->parentItem()) {
        if (!a->objectName().isEmpty())
            names.prepend(a->objectName());
        else if (a == item)
            names.prepend(QString::fromLatin1(a->metaObject()->className()).section(QLatin1Char('_'), 0, 0));
    }
    return names.join(QLatin1Char('/'));
}

void collectInputItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (takesInput(item) && !isOverlay(item))
        out.append(item);
    const auto kids = item->childItems();
    for (QQuickItem *child : kids)
        collectInputItems(child, out);
}

QQuickItem *flickableAncestor(QQuickItem *item)
{
    for (QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (a->inherits("QQuickFlickable"))
            return a;
    }
    return nullptr;
}

bool passingOver(const QQuickItem *item)
{
    for (const QQuickItem *a = item; a; a = a->parentItem()) {
        if (a->objectName() == QStringLiteral("snackBar") || a->objectName() == QStringLiteral("routerSnackBar"))
            return true;
    }
    return false;
}

bool waitStill(const QPointer<QQuickItem> &item)
{
    QElapsedTimer clock;
    clock.start();
    QRectF last = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int still = 0;
    while (clock.elapsed() < 5000) {
        QTest::qWait(16); // a frame's time between two looks at its place

        if (!item)
            return false;
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 3)
            return true;
    }
    return false;
}

bool popupsSettled(QQuickWindow *window)
{
    const auto items = itemsUnder(window->contentItem());
    for (const QQuickItem *i : items) {
        if (!isPopupItem(i) || !i->parent())
            continue;
        const QObject *popup = i->parent();
        if (popup->property("visible").toBool() != popup->property("opened").toBool())
            return false;
    }
    return true;
}

bool waitSettled(const AppWindowFixture &app)
{
    return QTest::qWaitFor([&] { return app.transitionsSettled() && popupsSettled(app.window()); }, 15000);
}

bool picturesLoaded(QQuickItem *root)
{
    const auto items = itemsUnder(root);
    for (const QQuickItem *i : items) {
        // QQuickImageBase::Loading: a picture whose source is still being read.
        if (i->isVisible() && i->inherits("QQuickImageBase") && i->property("status").toInt() == 2)
            return false;
    }
    return true;
}

bool waitFrameDrawn(QQuickWindow *window, int timeoutMs)
{
    // The render thread swaps the frame: it only posts the news to this thread (a spy would be
    // written to from there while it is destroyed here), and the connection ends with `drawn`,
    // which takes what is still posted with it.
    bool swapped = false;
    QObject drawn;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &drawn, [&swapped] { swapped = true; }, Qt::QueuedConnection);
    window->update();
    return QTest::qWaitFor([&swapped] { return swapped; }, timeoutMs);
}

} // namespace verta::testing::window_items
