#include <QtTest>

#include "platform/router/navigation_router.h"
#include "presentation/theme/theme_singleton.h"

#include "app_window_fixture.h"
#include "test_registry.h"
#include "theme_tokens.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::testing;

// The app bar lies flat over a page at its beginning and lifts (elevation 1, its shadow shown)
// while the page's scrolling body is wheeled on under it, on pages whose list sits right in the
// screen, is loaded into it later, or belongs to a screen the router frames with its own bar.
class TstAppBar : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    // The bar of a screen: the router page's when it frames the screen, else the screen's own.
    QQuickItem *barOf(const QString &screen) const
    {
        if (QQuickItem *framed = m_app.item(QStringLiteral("routerAppBar")); framed && framed->isVisible())
            return framed;
        QQuickItem *s = m_app.item(screen);
        const auto children = s ? s->childItems() : QList<QQuickItem *>();
        for (QQuickItem *child : children) {
            if (child->property("scrollBody").isValid())
                return child;
        }
        return nullptr;
    }

    static bool shadowShown(QQuickItem *bar)
    {
        QQuickItem *shadow = AppWindowFixture::findVisible(bar, QStringLiteral("appBarShadow"));
        return shadow && shadow->height() > 0;
    }

    void useTheme(const QString &id)
    {
        themeTokens()->manager()->setTheme(id);
        QTRY_COMPARE(themeTokens()->themeId(), id);
        QTRY_VERIFY(!themeTokens()->animating());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/home"), 15000);
    }
    void cleanupTestCase() { m_app.stop(); }

    void liftsWhileScrolledUnder_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("theme");
        // The window's height (0: its default), low enough for the list to scroll.
        QTest::addColumn<int>("height");
        QTest::newRow("events catalogue, list in the screen") << "/events"
                                                              << "eventsListScreen"
                                                              << "eventsCardList"
                                                              << "brakmoor" << 0;
        QTest::newRow("news feed, list loaded into the screen") << "/news"
                                                                << "newsListScreen"
                                                                << "newsCardList"
                                                                << "pallumet" << 600;
        QTest::newRow("cabinet, framed by the router's bar") << "/cabinet"
                                                             << "cabinetScreen"
                                                             << "cabinetList"
                                                             << "ildrasse" << 0;
    }

    void liftsWhileScrolledUnder()
    {
        QFETCH(QString, location);
        QFETCH(QString, screen);
        QFETCH(QString, list);
        QFETCH(QString, theme);
        QFETCH(int, height);
        const QSize defaultSize = m_app.window()->size();
        if (height > 0)
            QVERIFY2(m_app.resizeWindow(QSize(defaultSize.width(), height)), qPrintable(m_app.error()));
        useTheme(theme);
        m_app.router()->go(QStringLiteral("/about"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("routerPage")), qPrintable(m_app.error()));
        m_app.router()->go(location);
        QVERIFY2(m_app.settledScreen(screen), qPrintable(m_app.error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(list), 15000);
        QQuickItem *body = m_app.item(list);
        // Room to scroll: the list is longer than what it shows.
        QTRY_VERIFY2_WITH_TIMEOUT(body->property("contentHeight").toReal() > body->height() + 40,
                                  qPrintable(QStringLiteral("%1 of content in %2")
                                                 .arg(body->property("contentHeight").toReal())
                                                 .arg(body->height())),
                                  15000);
        QQuickItem *bar = barOf(screen);
        QVERIFY(bar);
        QCOMPARE(bar->property("elevation").toInt(), 0);
        QVERIFY(!shadowShown(bar));
        m_app.saveScreenshot(QStringLiteral("app-bar-flat-") + theme);

        m_app.wheel(body, 3);
        QTRY_VERIFY_WITH_TIMEOUT(body->property("contentY").toReal() > body->property("originY").toReal() + 20, 15000);
        QTRY_COMPARE(bar->property("elevation").toInt(), 1);
        QVERIFY(shadowShown(bar));
        // The scrolled screen is looked at once the wheel's flick has come to rest.
        QTRY_VERIFY_WITH_TIMEOUT(!body->property("moving").toBool(), 15000);
        QCOMPARE(bar->property("elevation").toInt(), 1);
        QVERIFY2(m_app.checkLayout(screen + QStringLiteral(" scrolled")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("app-bar-lifted-") + theme);

        // Wheeled back to the beginning it lies flat again once the list is at rest there. Each
        // turn waits for the wheel's flick to come to rest, however slowly a busy machine animates
        // it: a flick still running may lie a pixel or two short of the beginning.
        for (int i = 0; i < 60 && !body->property("atYBeginning").toBool(); ++i) {
            m_app.wheel(body, -10);
            (void)QTest::qWaitFor([body] { return !body->property("moving").toBool(); }, 3000);
        }
        QTRY_VERIFY(!body->property("moving").toBool());
        QVERIFY(body->property("atYBeginning").toBool());
        QTRY_COMPARE(bar->property("elevation").toInt(), 0);
        QVERIFY(!shadowShown(bar));
        useTheme(QStringLiteral("brakmoor"));
        QVERIFY2(m_app.resizeWindow(defaultSize), qPrintable(m_app.error()));
    }
};

VERTA_TEST_CLASS(TstAppBar)
#include "tst_app_bar.moc"
