/*
 * Loads the router's QML view over a real router and checks what a user would see: page, title,
 * placeholder, error page, dialog and snack bar. Each test starts with a fresh router and view
 * built by init, changes the location through the router or a mouse click, and then polls the
 * visible items by object name. Polling is needed because pages and dialogs come and go with
 * transitions. The view holds a plain pointer to the router, and the router is built over the
 * shared environment object, so they must be torn down in the order view, router, environment.
 */
#include <QtTest>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "app/qml_registration.h"
#include "app/router/router_environment.h"
#include "app/router/verta_router.h"
#include "core/constants/app_routes.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page_stack.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::app;

namespace {

// Walks the visual tree depth first, so a parent is listed before its children and siblings keep
// their child order. Visibility in Qt Quick is inherited, so an item on a hidden page is left out
// even if its own flag was never changed.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // Lets a view without a content item yield an empty list.
    if (!item)
        return;
    if (item->objectName() == name && item->isVisible())
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// The visible items called `name` (visible: shown, not merely alive under another page).
QList<QQuickItem *> visibleItems(QQuickView &view, const QString &name)
{
    QList<QQuickItem *> out;
    collect(view.contentItem(), name, out);
    return out;
}

// Texts come in the order of the tree walk. An item without a text property gives an empty string,
// so the list is as long as the number of matching items.
QStringList visibleTexts(QQuickView &view, const QString &name)
{
    QStringList texts;
    for (QQuickItem *item : visibleItems(view, name))
        texts << item->property("text").toString();
    return texts;
}

void click(QQuickView &view, QQuickItem *item)
{
    // The centre is taken in the item's own coordinates and mapped to the scene, which for a
    // QQuickView matches the window coordinates the mouse event needs. An unscaled 100 by 40 item
    // at (10, 20) is pressed at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void screenshot(QQuickView &view, const QString &name)
{
    // Without the variable the pictures go below the working directory. mkpath also succeeds when
    // the folder already exists.
    const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    view.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TstRouterView : public QObject {
    Q_OBJECT

    SettableRouterEnvironment env;
    // Members are destroyed in reverse order of declaration, so keeping the environment, router
    // and view in this order lets each go before what it points to.
    std::unique_ptr<router::Router> router;
    std::unique_ptr<QQuickView> view;

    // The application's table with one page more whose screen has no component of its own.
    std::unique_ptr<router::Router> routerWithUnbuiltPage()
    {
        // The table is extended before the router is built from it, which is why the options are
        // also filled in here instead of using VertaRouter::create.
        std::vector<router::Route> table = VertaRouter::routes(&env);
        table.push_back(router::Route::page(QStringLiteral("/unbuilt/:itemId"), [](const router::RouteState &state) {
            router::PageSpec spec;
            spec.screen = QStringLiteral("UnbuiltScreen");
            // The path parameter is passed on as a named argument, which the placeholder then
            // prints as "itemId: " and the value.
            spec.arguments = {{QStringLiteral("itemId"), state.param(QStringLiteral("itemId"))}};
            return spec;
        }));
        router::RouterOptions options;
        options.homeLocation = QStringLiteral("/home");
        options.initialLocation = VertaRouter::initialLocation(QString());
        return std::make_unique<router::Router>(std::move(table), std::move(options));
    }

    void show(std::unique_ptr<router::Router> shown)
    {
        // The old view must go before the next line replaces the router, since its QML still
        // refers to the old one.
        view.reset();
        router = std::move(shown);
        view = std::make_unique<QQuickView>();
        // The engine has to be prepared before the source is set, because loading the QML resolves
        // its imports and types at once.
        prepareQmlEngine(*view->engine());
        // Initial properties take effect only when the root object is created, so they too must
        // precede setSource.
        view->setInitialProperties({{QStringLiteral("router"), QVariant::fromValue(router.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 760);
        view->setSource(QUrl(QStringLiteral("qrc:/Verta/qml/router/RouterView.qml")));
        QVERIFY2(view->status() == QQuickView::Ready,
                 qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->show();
        // Mouse events and transitions need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

private Q_SLOTS:
    void init()
    {
        // The environment outlives a single test, so the three flags are set again each time; with
        // them set, the router comes to rest on the home page.
        env.setLocaleInitialized(true);
        env.setOnboardingDone(true);
        env.setSignedIn(true);
        show(VertaRouter::create(&env));
    }

    // Qt Test runs only private slots that return void, so this one is a helper although it stands
    // among the tests. It looks at the parent of the content because that frame carries the
    // opacity and scale being animated; a click sent earlier could miss the moving buttons.
    bool dialogOpened() const
    {
        // Shown and done with its enter transition.
        for (QQuickItem *content : visibleItems(*view, QStringLiteral("routerDialogContent")))
            if (QQuickItem *frame = content->parentItem(); frame && frame->opacity() == 1.0 && frame->scale() == 1.0)
                return true;
        return false;
    }

    void cleanup()
    {
        view.reset();
        router.reset();
    }

    void placeholderShowsTheScreenAndItsArguments()
    {
        // Replaces the view and router that init has just built.
        show(routerWithUnbuiltPage());
        QVERIFY(router->rootNavigator()->hasContext());
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
        // A QPointer turns null when its object is deleted, so the later checks can tell a page
        // that was kept from one that was built again.
        QPointer<QQuickItem> home = visibleItems(*view, "homeScreen").value(0);
        QVERIFY(home);

        const QString id = QStringLiteral("2024/05?№#Ралли");
        // The id contains characters that would split or end the path. Encoded, "2024/05?" becomes
        // "2024%2F05%3F", so it stays one segment and must come back decoded. The encoded form is
        // pure ASCII, so fromLatin1 loses nothing.
        router->push(QStringLiteral("/unbuilt/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        QTRY_COMPARE(visibleTexts(*view, "placeholderScreenName"), QStringList{"UnbuiltScreen"});
        QCOMPARE(visibleTexts(*view, "placeholderArgument_itemId"), QStringList{"itemId: " + id});
        screenshot(*view, "router_placeholder_page");
        QVERIFY(home); // the shell's home page stays alive under the pushed page

        router->pop();
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
        // Compares the object itself: an equal but newly created home page would fail here.
        QCOMPARE(visibleItems(*view, "homeScreen").value(0), home.data());
    }

    void cabinetAppBarTitleAndBackArrow()
    {
        router->push(QStringLiteral("/cabinet/enduro"));
        QTRY_COMPARE(visibleTexts(*view, "routerPageTitle"), QStringList{"Личный кабинет"});
        // The route's portal key reaches the cabinet screen.
        QTRY_COMPARE(visibleItems(*view, "cabinetScreen").size(), 1);
        QCOMPARE(visibleItems(*view, "cabinetScreen")
                     .first()
                     ->property("cabinet")
                     .value<QObject *>()
                     ->property("routePortalKey")
                     .toString(),
                 QStringLiteral("enduro"));
        QTRY_COMPARE(visibleItems(*view, "routerBackButton").size(), 1);
        // Let the push transition settle before tapping.
        QTRY_VERIFY(!view->rootObject()->findChild<QQuickItem *>("routerRootStack")->property("busy").toBool());
        click(*view, visibleItems(*view, "routerBackButton").first());
        QTRY_COMPARE(router->location(), QStringLiteral("/home"));
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
    }

    // Back while the pushed page is still sliding in: the stack ends on home and takes input again
    // (a stack view changed in the middle of its transition can stay busy, deaf to every press).
    void backDuringThePushTransition()
    {
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
        QQuickItem *stack = view->rootObject()->findChild<QQuickItem *>("routerRootStack");
        QVERIFY(stack);
        router->push(QStringLiteral("/cabinet/enduro"));
        // The transition must be seen running before the pop; otherwise the test would pass
        // without ever interrupting it.
        QTRY_VERIFY(stack->property("busy").toBool());
        QVERIFY(router->pop());
        QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), 3000);
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
        // The depth goes from 1 to 2 with the push and must be back at 1, with no half-removed
        // page left on the stack.
        QCOMPARE(stack->property("depth").toInt(), 1);
        // A second visit, left by a real click, shows that the stack still takes input.
        router->push(QStringLiteral("/cabinet/enduro"));
        QTRY_COMPARE(visibleItems(*view, "routerBackButton").size(), 1);
        QTRY_VERIFY(!stack->property("busy").toBool());
        click(*view, visibleItems(*view, "routerBackButton").first());
        QTRY_COMPARE(router->location(), QStringLiteral("/home"));
    }

    void errorPageLeadsHome()
    {
        router->go(QStringLiteral("/no/such/page"));
        QTRY_COMPARE(visibleTexts(*view, "routerErrorMessage"), QStringList{"Страница не найдена"});
        // The error page names the address that was asked for, not a corrected one.
        QCOMPARE(visibleTexts(*view, "routerErrorLocation"), QStringList{"/no/such/page"});
        QTRY_VERIFY(!view->rootObject()->findChild<QQuickItem *>("routerRootStack")->property("busy").toBool());
        click(*view, visibleItems(*view, "routerErrorHome").first());
        QTRY_COMPARE(router->location(), QStringLiteral("/home"));
        QTRY_COMPARE(visibleItems(*view, "homeScreen").size(), 1);
    }

    void dialogAndSnackBarAboveThePages()
    {
        router::DialogSpec spec;
        spec.title = QStringLiteral("Приглашение в переговорную");
        spec.text = QStringLiteral("Вас приглашают");
        spec.actions = {{QStringLiteral("Позже"), false, false}, {QStringLiteral("Открыть"), true, true}};
        // The optional separates "not answered yet" from "answered with an invalid value", which
        // is how a dismissal is reported. It is held by a shared pointer so that the callback
        // never writes to a local variable that is gone.
        auto result = std::make_shared<std::optional<QVariant>>();
        router->rootNavigator()->showDialog(spec).then([result](QVariant v) { *result = v; });
        QTRY_COMPARE(visibleTexts(*view, "routerDialogTitle"), QStringList{spec.title});
        QCOMPARE(visibleTexts(*view, "routerDialogText"), QStringList{spec.text});
        QTRY_COMPARE(visibleItems(*view, "routerDialogAction_1").size(), 1);
        QTRY_VERIFY(dialogOpened());
        click(*view, visibleItems(*view, "routerDialogAction_1").first());
        QTRY_VERIFY(result->has_value());
        // Button 1 is the second action, whose value is true, so that is what the caller receives.
        QCOMPARE(result->value(), QVariant(true));
        // The first dialog must be gone before the next opens, or dialogOpened could answer for
        // the old one.
        QTRY_VERIFY(visibleTexts(*view, "routerDialogTitle").isEmpty());

        // A tap outside a dismissible dialog closes it without a result.
        auto dismissed = std::make_shared<std::optional<QVariant>>();
        router->rootNavigator()->showDialog(spec).then([dismissed](QVariant v) { *dismissed = v; });
        QTRY_VERIFY(dialogOpened());
        // A point in the corner of the 420 by 760 window, clear of the dialog.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_VERIFY(dismissed->has_value());
        QVERIFY(!dismissed->value().isValid());
        QTRY_COMPARE(router->rootNavigator()->dialogs()->count(), 0);

        router->rootNavigator()->showSnackBar(QStringLiteral("Заявка отправлена. Ожидайте решения администратора."));
        QTRY_COMPARE(visibleTexts(*view, "routerSnackBarText"),
                     QStringList{"Заявка отправлена. Ожидайте решения администратора."});
        screenshot(*view, "router_snack_bar");
    }
};

VERTA_TEST_CLASS(TstRouterView)
#include "tst_router_view.moc"
