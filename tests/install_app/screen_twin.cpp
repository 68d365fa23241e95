/*
 * Finds items of the in-process application by name, waits until their scene rectangle holds
 * still, and clicks them through Qt's test events; click() relies on settledRect(), so it can
 * block for its whole default timeout.
 */
#include "screen_twin.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace verta::testing {

QImage ScreenTwin::grab() const
{
    return window() ? window()->grabWindow() : QImage();
}

QRectF ScreenTwin::settledRect(const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QRectF last;
    int still = 0;
    while (clock.elapsed() < timeoutMs) {
        // Keeps the event loop running, without which the application in this same process could
        // not load or animate.
        QTest::qWait(100); // between two looks at the item
        QQuickItem *found = m_app.item(name);
        const QRectF now = found && found->isEnabled() && found->width() > 0 && found->height() > 0
                               ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height()))
                               : QRectF();
        // The first sighting counts 0, as `last` is still empty; six equal looks after it span 600
        // ms, and a move or transition starts over.
        still = !now.isEmpty() && now == last && m_app.transitionsSettled() ? still + 1 : 0;
        last = now;
        if (still >= 6)
            return now;
    }
    m_error = name + QStringLiteral(" did not settle in the twin");
    return {};
}

QVariant ScreenTwin::property(const QString &name, const char *property) const
{
    QQuickItem *found = m_app.item(name);
    // Read at once, without waiting for the item to settle.
    return found ? found->property(property) : QVariant();
}

bool ScreenTwin::click(const QString &name)
{
    const QRectF rect = settledRect(name);
    if (rect.isEmpty())
        return false;
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, rect.center().toPoint());
    return true;
}

} // namespace verta::testing
