#include "app_window_fixture.h"

#include "app_window_fixture_items.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <QtTest>

namespace verta::testing {

using namespace window_items;

bool AppWindowFixture::clickItem(QQuickItem *i, const QString &name)
{
    if (!i) {
        m_error = name + QStringLiteral(" is not shown");
        return false;
    }
    if (!i->isEnabled()) {
        m_error = name + QStringLiteral(" is disabled");
        return false;
    }
    if (i->width() <= 0 || i->height() <= 0) {
        m_error = name + QStringLiteral(" has no size");
        return false;
    }
    // Each wait below lets the scene change: the item may go away meanwhile.
    const QPointer<QQuickItem> guard(i);
    const auto gone = [&] {
        if (guard)
            return false;
        m_error = name + QStringLiteral(" went away while it was being reached");
        return true;
    };
    if (!waitStill(guard)) {
        if (gone())
            return false;
        m_error = name + QStringLiteral(" does not stop moving");
        return false;
    }
    // Scroll it into view first, as a person turns the wheel over each list that holds it,
    // innermost first.
    for (QQuickItem *list = flickableAncestor(i); list; list = flickableAncestor(list)) {
        int stuck = 0;
        for (int step = 0;; ++step) {
            const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            const QPointF c = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).center();
            const bool xOut = c.x() < view.left() || c.x() > view.right();
            const bool yOut = c.y() < view.top() || c.y() > view.bottom();
            if (!xOut && !yOut)
                break;
            const QPointF before(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            if (yOut)
                wheel(list, c.y() > view.center().y() ? 1 : -1);
            else
                wheel(list, c.x() > view.center().x() ? 1 : -1, Qt::Horizontal);
            const QPointer<QQuickItem> listGuard(list);
            if (!QTest::qWaitFor([&] { return !listGuard || !list->property("moving").toBool(); }, 3000)) {
                m_error = name + QStringLiteral(": its list did not stop moving");
                return false;
            }
            if (gone())
                return false;
            if (!listGuard) {
                m_error = name + QStringLiteral(": its list went away");
                return false;
            }
            const QPointF after(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            stuck = after == before ? stuck + 1 : 0;
            if (stuck > 3 || step > 80) {
                m_error = name
                          + QStringLiteral(" cannot be scrolled into view (at %1,%2; view %3,%4 %5x%6 of %7x%8)")
                                .arg(c.x())
                                .arg(c.y())
                                .arg(view.x())
                                .arg(view.y())
                                .arg(view.width())
                                .arg(view.height())
                                .arg(list->property("contentWidth").toDouble())
                                .arg(list->property("contentHeight").toDouble());
                return false;
            }
        }
    }
    // A page on its way back (a pop whose transition has not begun on a busy machine) is waited
    // for, as a person waits for it; then it must stand still again.
    const auto inWindow = [&] {
        if (!guard)
            return false;
        const QRectF seen = visibleSceneRect(i);
        return !seen.isEmpty() && QRectF(0, 0, m_window->width(), m_window->height()).contains(seen.center());
    };
    if (!QTest::qWaitFor(inWindow, 3000) || !waitStill(guard)) {
        if (gone())
            return false;
        m_error = name + QStringLiteral(" lies outside the window");
        return false;
    }
    QPointF c = visibleSceneRect(i).center();
    // A list still moving takes a press to stop itself, not for the item under it: wait for the
    // lists that hold it to come to rest, as a person does. A list that stands still on the screen
    // yet still counts itself moving (a wheel's flick whose end a busy machine missed) is stopped
    // as a person's first press would stop it.
    for (QQuickItem *list = flickableAncestor(i); list; list = flickableAncestor(list)) {
        const auto atRest = [&] { return !list->property("moving").toBool(); };
        QPointF last(list->property("contentX").toDouble(), list->property("contentY").toDouble());
        QElapsedTimer still;
        still.start();
        const auto restOrStill = [&] {
            if (atRest())
                return true;
            const QPointF now(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 1000;
        };
        if (QTest::qWaitFor(restOrStill, 10000) && !atRest())
            QMetaObject::invokeMethod(list, "cancelFlick");
        if (!QTest::qWaitFor(atRest, 2000)) {
            m_error = name + QStringLiteral(": its list does not come to rest");
            return false;
        }
    }
    // Something passing over it (a sheet on its way out) is waited for, as a person waits; the
    // point is taken where the item lies now, in the window (a page may have begun to slide).
    QQuickItem *found = nullptr;
    const QRectF window(0, 0, m_window->width(), m_window->height());
    const bool reachable = QTest::qWaitFor(
        [&] {
            if (!guard)
                return true;
            c = visibleSceneRect(i).center();
            found = window.contains(c) ? inputItemAt(c) : nullptr;
            return found && (found == i || i->isAncestorOf(found));
        },
        3000);
    if (gone())
        return false;
    if (!reachable) {
        m_error = name + QStringLiteral(" is covered by ") + (found ? describe(found) : QStringLiteral("nothing"));
        return false;
    }
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    return true;
}

bool AppWindowFixture::click(const QString &name)
{
    waitSettled(*this);
    bool done = false;
    // An item made anew while it was being reached (its list rebuilt) is aimed at again, as a
    // person aims at what is shown now.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        const QPointer<QQuickItem> target = item(name);
        done = clickItem(target, name);
        if (!done && (target || !item(name)))
            break;
    }
    if (!done)
        qWarning().noquote() << "[input]" << m_error;
    return done;
}

bool AppWindowFixture::type(const QString &field, const QString &text)
{
    waitSettled(*this);
    QQuickItem *f = item(field);
    const QPointer<QQuickItem> input =
        f ? (f->objectName() == QStringLiteral("input") ? f : findVisible(f, QStringLiteral("input"))) : nullptr;
    if (!input) {
        m_error = field + QStringLiteral(" has no input shown");
        return false;
    }
    if (!clickItem(input, field)) {
        qWarning().noquote() << "[input]" << m_error;
        return false;
    }
    if (!QTest::qWaitFor([&] { return !input || input->hasActiveFocus(); }, 2000) || !input) {
        m_error = field + QStringLiteral(" took no focus from a click");
        return false;
    }
    keyClick(Qt::Key_A, Qt::ControlModifier);
    keyClick(Qt::Key_Backspace);
    typeText(text);
    return true;
}

void AppWindowFixture::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
}

void AppWindowFixture::typeText(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(m_window, Qt::Key_Return);
            continue;
        }
        // Printable ASCII has key codes of its upper-case letter; anything else comes as text.
        const ushort u = c.toUpper().unicode();
        const auto key =
            (u > 0x20 && u < 0x7f) ? Qt::Key(u) : (c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Click, m_window, key, QString(c), Qt::NoModifier);
    }
}

void AppWindowFixture::drag(QPointF from, QPointF to, int steps)
{
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int s = 1; s <= steps; ++s) {
        const QPointF p = from + (to - from) * (double(s) / steps);
        QTest::mouseMove(m_window, p.toPoint(), 16);
    }
    // Held still a moment before letting go (the point of the pause): a drag, not a fling.
    QTest::qWait(50);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 16);
}

bool AppWindowFixture::pullDown(const QString &list, qreal distance)
{
    waitSettled(*this);
    QQuickItem *l = item(list);
    if (!l || l->width() <= 0 || l->height() <= distance) {
        m_error = list + QStringLiteral(" is not shown with room to pull");
        return false;
    }
    const QPointF from = l->mapToScene(QPointF(l->width() / 2, 24));
    // Slowly, and held at the end, so that nothing flicks on release.
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int s = 1; s <= 20; ++s)
        QTest::mouseMove(m_window, (from + QPointF(0, distance * s / 20)).toPoint(), 16);
    QTest::qWait(150); // held at the end on purpose: the list's speed falls to nothing
    QTest::mouseMove(m_window, (from + QPointF(0, distance)).toPoint(), 150);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, (from + QPointF(0, distance)).toPoint(), 16);
    return true;
}

void AppWindowFixture::wheel(QQuickItem *target, int notches, Qt::Orientation orientation)
{
    const QPointF local(target->width() / 2, target->height() / 2);
    const QPointF scene = target->mapToScene(local);
    QWheelEvent event(scene, m_window->mapToGlobal(scene), QPoint(),
                      orientation == Qt::Vertical ? QPoint(0, -120 * notches) : QPoint(-120 * notches, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The list works out the wheel's speed from the events' times: they must advance.
    m_wheelStamp += 120;
    event.setTimestamp(m_wheelStamp);
    QCoreApplication::sendEvent(m_window, &event);
}

bool AppWindowFixture::resizeWindow(QSize size)
{
    if (!m_window)
        return false;
    m_window->resize(size);
    const bool done = QTest::qWaitFor([&] { return m_window->contentItem()->size() == QSizeF(size); }, 5000);
    // The layout follows the size when the next frame is prepared.
    (void)window_items::waitFrameDrawn(m_window, 2000);
    if (!done)
        m_error = QStringLiteral("the window did not take the size %1x%2").arg(size.width()).arg(size.height());
    return done;
}

} // namespace verta::testing
