/*
 * Checks the router from the bottom up: matching a location against a route table, then moving
 * between pages, then the navigator that holds pages, dialogs and snack bars. One small route
 * table serves most of the tests; its builders copy what the matcher found into page arguments, so
 * a comparison of arguments shows what was parsed. Page stacks are compared as short texts such as
 * "Shell[Home],A", bottom page first. Results of closed pages and deletions of removed ones arrive
 * through the event loop, so tests wait for a result, or flush deletions by hand, before they
 * look.
 */
#include <QtTest>

#include "platform/router/app_navigation.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/route_location.h"
#include "platform/router/route_table.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "router_test_helpers.h"
#include "test_registry.h"
#include "test_support.h"

using namespace verta;
using namespace verta::router;
using verta::testing::argsText;
using verta::testing::stackText;
using verta::testing::watch;

namespace {

// Sets just the screen and its arguments; the other fields keep their defaults, so callers add an
// app bar or a title themselves.
PageSpec named(const QString &screen, QVariantMap arguments = {})
{
    PageSpec spec;
    spec.screen = screen;
    spec.arguments = std::move(arguments);
    return spec;
}

// Makes a page route that reports what it was given. Path parameters keep their names, while query
// keys get the prefix "q.", so that "/a/7?id=1" yields id=7 and q.id=1 instead of one hiding the
// other.
Route leaf(const QString &pattern, const QString &screen)
{
    // The screen name is captured by value because the builder runs long after this call has
    // returned.
    return Route::page(pattern, [screen](const RouteState &s) {
        QVariantMap args;
        for (auto it = s.pathParameters.cbegin(); it != s.pathParameters.cend(); ++it)
            args.insert(it.key(), it.value());
        for (auto it = s.query.cbegin(); it != s.query.cend(); ++it)
            args.insert(QStringLiteral("q.") + it.key(), it.value());
        return named(screen, args);
    });
}

// A small table that exercises the matcher: children, backtracking, table order, a shell.
std::vector<Route> fixtureTable(int *titleCounter = nullptr)
{
    std::vector<Route> table;
    Route a = leaf(QStringLiteral("/a"), QStringLiteral("A"));
    // The order of the children matters: ":id" stands before "x/:y", so a location starting with
    // "/a/x/" tries the parameter first and has to come back from it.
    a.children.push_back(leaf(QStringLiteral(":id"), QStringLiteral("AItem")));
    a.children.back().children.push_back(leaf(QStringLiteral("more"), QStringLiteral("AItemMore")));
    a.children.push_back(leaf(QStringLiteral("x/:y"), QStringLiteral("AX")));
    table.push_back(a);
    table.push_back(Route::shell(QStringLiteral("Shell"), QStringLiteral("main"),
                                 {leaf(QStringLiteral("/home"), QStringLiteral("Home"))}));
    table.push_back(leaf(QStringLiteral("/a/special"), QStringLiteral("Special"))); // shadowed by /a/:id
    // "/b/c" is an entry of its own, not a child of "/b", so it opens as a single page without "B"
    // beneath it.
    table.push_back(leaf(QStringLiteral("/b/c"), QStringLiteral("BC")));
    table.push_back(leaf(QStringLiteral("/b"), QStringLiteral("B")));
    table.push_back(leaf(QStringLiteral("/hop/:k"), QStringLiteral("Hop")));
    table.push_back(leaf(QStringLiteral("/login"), QStringLiteral("Login")));
    // Each build raises the counter, so the title tells how many times the builder ran: "title 1",
    // then "title 2". Without a counter it stays "title 0". The table keeps the bare pointer, so
    // the counter must outlive it.
    table.push_back(Route::page(QStringLiteral("/titled"), [titleCounter](const RouteState &) {
        PageSpec spec = named(QStringLiteral("Titled"));
        spec.appBar = true;
        spec.title = QStringLiteral("title %1").arg(titleCounter ? ++*titleCounter : 0);
        return spec;
    }));
    return table;
}

} // namespace

// Tests the matcher and the coding of segments as plain functions, with no router. A match is a
// chain of steps from the outermost route to the leaf, and each step carries its own state.
class TstRouteMatching : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The chain lists screen names from the outermost route inwards; the arguments are those of
    // the last one.
    void matches_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("chain");
        QTest::addColumn<QVariantMap>("leafArgs");

        QTest::newRow("top-level") << "/a" << QStringList{"A"} << QVariantMap{};
        QTest::newRow("letter case ignored") << "/A" << QStringList{"A"} << QVariantMap{};
        QTest::newRow("trailing slash") << "/a/" << QStringList{"A"} << QVariantMap{};
        QTest::newRow("child with parameter") << "/a/42" << QStringList{"A", "AItem"} << QVariantMap{{"id", "42"}};
        // Case is ignored for the fixed segments alone. A parameter is data, such as an id, and
        // must arrive as it was written.
        QTest::newRow("parameter keeps its case")
            << "/A/MiXeD" << QStringList{"A", "AItem"} << QVariantMap{{"id", "MiXeD"}};
        QTest::newRow("grandchild") << "/a/42/MORE" << QStringList{"A", "AItem", "AItemMore"}
                                    << QVariantMap{{"id", "42"}};
        // ":id" first takes "x", but its child "more" does not fit "y1", so the matcher goes back
        // and tries "x/:y". The expected arguments hold just y: an id left over from the abandoned
        // attempt would fail the row.
        QTest::newRow("backtracks into the next child")
            << "/a/x/y1" << QStringList{"A", "AX"} << QVariantMap{{"y", "y1"}};
        // "/a" comes first in the table and its ":id" takes "special", so the exact entry further
        // down is not reached. The first full match wins, not the most specific one.
        QTest::newRow("table order: the earlier entry serves")
            << "/a/special" << QStringList{"A", "AItem"} << QVariantMap{{"id", "special"}};
        QTest::newRow("not a child of its prefix") << "/b/c" << QStringList{"BC"} << QVariantMap{};
        QTest::newRow("prefix entry alone") << "/b" << QStringList{"B"} << QVariantMap{};
        QTest::newRow("shell branch") << "/home" << QStringList{"Shell", "Home"} << QVariantMap{};
        // The location has to be split before it is decoded. The other way round, "%2F" would
        // become a slash and break this one segment in two.
        QTest::newRow("encoded slash, question mark, hash")
            << "/a/a%2Fb%3Fc%23d" << QStringList{"A", "AItem"} << QVariantMap{{"id", "a/b?c#d"}};
        QTest::newRow("encoded Cyrillic")
            << "/a/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82" << QStringList{"A", "AItem"} << QVariantMap{{"id", "Привет"}};
        QTest::newRow("raw Cyrillic") << "/a/Привет" << QStringList{"A", "AItem"} << QVariantMap{{"id", "Привет"}};
        // "%2541" decodes to "%41". A second pass would turn that into "A" and damage ids that
        // contain a percent sign.
        QTest::newRow("decoded once") << "/a/%2541" << QStringList{"A", "AItem"} << QVariantMap{{"id", "%41"}};
        QTest::newRow("plus stays in a path") << "/a/x+y" << QStringList{"A", "AItem"} << QVariantMap{{"id", "x+y"}};
        // Four rules of the query in one row: a repeated key keeps its first value (q is 1, not
        // 2), "%26" is decoded after the split at "&", a plus means a space here though not in a
        // path, and the fragment stays out of the arguments.
        QTest::newRow("query and fragment") << "/a/7?q=1&w=a%26b+c&q=2#frag" << QStringList{"A", "AItem"}
                                            << QVariantMap{{"id", "7"}, {"q.q", "1"}, {"q.w", "a&b c"}};
        QTest::newRow("query key without value") << "/b?flag" << QStringList{"B"} << QVariantMap{{"q.flag", ""}};
    }
    void matches()
    {
        QFETCH(QString, location);
        QFETCH(QStringList, chain);
        QFETCH(QVariantMap, leafArgs);
        const std::vector<Route> table = fixtureTable();
        const std::vector<MatchStep> steps = matchLocation(table, location);
        QStringList names;
        // A shell step has no page of its own to build here, so its name is read from the route;
        // other steps are built to learn theirs.
        for (const MatchStep &step : steps)
            names << (step.route->kind == Route::Kind::Shell ? step.route->shellScreen
                                                             : step.route->build(step.state).screen);
        QCOMPARE(names, chain);
        // Calling back() needs at least one step. The comparison above ends the test when the
        // names differ, and no row expects an empty chain, so an empty result does not get this
        // far.
        QCOMPARE(argsText(steps.back().route->build(steps.back().state).arguments), argsText(leafArgs));
    }

    void doesNotMatch_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("unknown") << "/nowhere";
        // If an empty segment could fill ":id", this would open "AItemMore" with an empty id.
        QTest::newRow("empty segment is no parameter") << "/a//more";
        QTest::newRow("partial match of a child") << "/b/d";
        // A match has to use up the whole location: "/a/1/more" fits, but "extra" is left over and
        // so the attempt fails.
        QTest::newRow("too long for every child") << "/a/1/more/extra";
        QTest::newRow("no leading slash") << "a";
        QTest::newRow("empty") << "";
        // The table has no entry for "/", and the matcher must not answer with a nearby one.
        QTest::newRow("root") << "/";
    }
    void doesNotMatch()
    {
        QFETCH(QString, location);
        const std::vector<Route> table = fixtureTable();
        QVERIFY(matchLocation(table, location).empty());
    }

    // The matched part of a location stays as it was written, in letter case and encoding, and
    // ends at the step's own segment. Only the parameter is decoded. Decoding "/A/a%2Fb" would
    // give "/A/a/b", which is another location when it is opened again.
    void matchedLocationsOfParents()
    {
        const std::vector<Route> table = fixtureTable();
        const auto steps = matchLocation(table, QStringLiteral("/A/a%2Fb/more?z=1"));
        // The cast gives both sides the same type, since size() of a std::vector is unsigned.
        QCOMPARE(steps.size(), size_t(3));
        QCOMPARE(steps[0].state.matchedLocation, QStringLiteral("/A"));
        QCOMPARE(steps[1].state.matchedLocation, QStringLiteral("/A/a%2Fb"));
        QCOMPARE(steps[2].state.location, QStringLiteral("/A/a%2Fb/more?z=1"));
        QCOMPARE(steps[2].state.pathParameters.value(QStringLiteral("id")), QStringLiteral("a/b"));
    }

    void segmentCodingRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("query and fragment marks") << "?x=1#y";
        QTest::newRow("percent") << "100% off";
        QTest::newRow("Cyrillic and Kazakh") << "Жеке кабинет әңғ";
        QTest::newRow("plus and ampersand") << "x+y&z";
    }
    // An encoded segment must hold none of the marks that split a location, or the text would be
    // cut when the location is parsed. Query values go through an encoder of their own because a
    // plus there stands for a space: "x+y&z" would otherwise come back as "x y", with the rest
    // taken for another key.
    void segmentCodingRoundTrips()
    {
        QFETCH(QString, text);
        const QString encoded = encodeSegment(text);
        QVERIFY(!encoded.contains(QLatin1Char('/')));
        QVERIFY(!encoded.contains(QLatin1Char('?')));
        QVERIFY(!encoded.contains(QLatin1Char('#')));
        QCOMPARE(decodeSegment(encoded), text);
        const ParsedLocation parsed = ParsedLocation::parse(QStringLiteral("/p?v=") + encodeQueryComponent(text));
        QCOMPARE(parsed.query.value(QStringLiteral("v")), text);
    }
};

// Drives a whole router over the fixture table. The fields below are read or changed by the
// redirect rule and the page builders, so a test can change the rules while its router is running
// and then ask for a refresh.
class TstRouterNavigation : public QObject {
    Q_OBJECT

    // Redirect rules of the fixture: a "locked" flag sends everything but "/login" there;
    // "/hop/<k>" goes to "/hop/<k-1>" down to 0; "/loop" never settles.
    bool locked = false;
    int redirectCalls = 0;
    int titleCounter = 0;

    // The redirect rule captures this object and the table keeps a pointer to the title counter,
    // so the router must not outlive the test object. With no navigator given the router provides
    // one, which the tests reach through rootNavigator().
    std::unique_ptr<Router> makeRouter(const QString &initial = QStringLiteral("/home"),
                                       RootNavigator *navigator = nullptr)
    {
        RouterOptions options;
        options.initialLocation = initial;
        options.homeLocation = QStringLiteral("/home");
        options.redirect = [this](const RouteRequest &request) -> std::optional<QString> {
            ++redirectCalls;
            // "/login" itself is let through, so that the chain of redirects can end there.
            if (locked && request.path != QStringLiteral("/login"))
                return QStringLiteral("/login");
            if (request.path.startsWith(QStringLiteral("/hop/"))) {
                // Five characters, "/hop/", are skipped to reach the number. "/hop/2" leads to
                // "/hop/1" and then "/hop/0", which stays. Text that is not a number reads as 0
                // and stays too.
                const int k = request.path.mid(5).toInt();
                if (k > 0)
                    return QStringLiteral("/hop/%1").arg(k - 1);
            }
            // The new path still starts with "/loop", so the rule fires again on its own answer
            // and just the router's limit can stop it.
            if (request.path.startsWith(QStringLiteral("/loop")))
                return request.path + QStringLiteral("/again");
            return std::nullopt;
        };
        return std::make_unique<Router>(fixtureTable(&titleCounter), std::move(options), navigator);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. All of them share one
    // object, so a "locked" left on would send the next router to "/login".
    void init()
    {
        locked = false;
        redirectCalls = 0;
        titleCounter = 0;
    }

    // The stack holds a shell with one page on its branch, and that is the bottom: neither of the
    // two can be popped, and pop() says so by returning false. The current page is the one on the
    // branch, not the shell around it.
    void startsAtTheInitialLocationInsideTheShell()
    {
        auto router = makeRouter();
        QCOMPARE(router->location(), QStringLiteral("/home"));
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("Shell[Home]"));
        QVERIFY(!router->canPop());
        QVERIFY(!router->pop(QStringLiteral("ignored")));
        QCOMPARE(router->currentPage()->screen(), QStringLiteral("Home"));
    }

    void pushCompletesWithThePopResult()
    {
        auto router = makeRouter();
        auto outcome = watch(router->push(QStringLiteral("/a/5")));
        QCOMPARE(router->location(), QStringLiteral("/a/5"));
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("Shell[Home],AItem"));
        QVERIFY(router->canPop());
        QVERIFY(router->pop(QStringLiteral("chosen")));
        // The caller resumes from the event loop, not inside pop().
        QVERIFY(!outcome.done());
        QTRY_VERIFY(outcome.done());
        QCOMPARE(outcome.result(), QVariant(QStringLiteral("chosen")));
        QCOMPARE(router->location(), QStringLiteral("/home"));
    }

    // Closing a page directly hands its value to the caller that pushed it, just as a pop does. A
    // page swept away by go() also completes its caller, but with an invalid value, so waiting
    // code must be ready for no answer.
    void pushedPagesCompleteWhenClosedOrReplaced()
    {
        auto router = makeRouter();
        auto first = watch(router->push(QStringLiteral("/b")));
        auto second = watch(router->push(QStringLiteral("/b/c")));
        QVERIFY(router->currentPage()->close(true));
        QTRY_VERIFY(second.done());
        QCOMPARE(second.result(), QVariant(true));
        router->go(QStringLiteral("/a"));
        QTRY_VERIFY(first.done());
        QVERIFY(!first.result().isValid());
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("A"));
    }

    void shellPageStaysAliveUnderPushedPages()
    {
        auto router = makeRouter();
        RouterPageStack *root = router->rootNavigator()->pages();
        // A QPointer turns null once its object is deleted, which is how the test tells a page
        // that was kept from one that was built anew.
        QPointer<RouterPage> shell = root->pageAt(0);
        QPointer<RouterPage> home = shell->branch()->pageAt(0);
        router->push(QStringLiteral("/a"));
        router->push(QStringLiteral("/b"));
        QCOMPARE(stackText(root), QStringLiteral("Shell[Home],A,B"));
        QVERIFY(router->pop());
        QVERIFY(router->pop());
        QCoreApplication::processEvents();
        // Processing events does not reliably carry out deleteLater() requests made at this level,
        // so they are delivered explicitly. Without this step a page wrongly marked for deletion
        // would still look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shell);
        QVERIFY(home);
        QCOMPARE(root->pageAt(0), shell.data());
        QCOMPARE(router->currentPage(), home.data());

        // Going home from a page above keeps the very same shell and home pages.
        router->push(QStringLiteral("/a/1"));
        router->go(QStringLiteral("/home"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shell && home);
        QCOMPARE(stackText(root), QStringLiteral("Shell[Home]"));
        QCOMPARE(router->currentPage(), home.data());
    }

    // A branch location pushed while the shell is already on the stack must not add a second
    // shell. "A,Shell[Home],B" becomes "A,Shell[Home,Home]": B goes and the branch grows by one.
    void pushingABranchLocationUsesTheShellsNavigator()
    {
        auto router = makeRouter(QStringLiteral("/a"));
        RouterPageStack *root = router->rootNavigator()->pages();
        router->push(QStringLiteral("/home"));
        QCOMPARE(stackText(root), QStringLiteral("A,Shell[Home]"));
        router->push(QStringLiteral("/b"));
        auto onBranch = watch(router->push(QStringLiteral("/home")));
        // The root pages above the shell leave; the branch gets the new page.
        QCOMPARE(stackText(root), QStringLiteral("A,Shell[Home,Home]"));
        // The pop takes the upper page of the branch, as the innermost stack with something to
        // give up, and leaves the shell in place.
        QVERIFY(router->pop(42));
        QTRY_VERIFY(onBranch.done());
        QCOMPARE(onBranch.result(), QVariant(42));
        QCOMPARE(stackText(root), QStringLiteral("A,Shell[Home]"));
    }

    // A screen's back arrow: the page given closes, wherever it lies; a page that cannot (none
    // given, or the only page of the shell's branch) leaves the router's top page instead; with
    // nothing to leave, nothing goes.
    void backClosesThePageOrPopsTheRouter_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QString>("page"); // the screen of the page given; none when empty
        QTest::addColumn<bool>("went");
        QTest::addColumn<QString>("stack");
        QTest::newRow("top page closes") << "/home" << QStringList{"/a", "/b"} << "B" << true << "Shell[Home],A";
        QTest::newRow("page below the top closes")
            << "/home" << QStringList{"/a", "/b"} << "A" << true << "Shell[Home],B";
        QTest::newRow("only page of the branch pops the shell")
            << "/a" << QStringList{"/home"} << "Home" << true << "A";
        QTest::newRow("no page pops the top") << "/home" << QStringList{"/a", "/b"} << "" << true << "Shell[Home],A";
        QTest::newRow("nothing to leave") << "/home" << QStringList{} << "Home" << false << "Shell[Home]";
    }
    void backClosesThePageOrPopsTheRouter()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, pushed);
        QFETCH(QString, page);
        QFETCH(bool, went);
        QFETCH(QString, stack);
        auto router = makeRouter(initial);
        AppNavigation navigation;
        // The navigation asks for the router through a function at the time of use. The lambda
        // refers to the local variable, so the navigation must not be used after it is gone.
        navigation.setRouterSource([&router] { return router.get(); });
        for (const QString &location : pushed)
            router->push(location);
        RouterPage *given = nullptr;
        const QList<RouterPage *> pages = router->rootNavigator()->pages()->pages();
        for (RouterPage *candidate : pages) {
            // For a shell the page of interest is the top of its branch, because the rows name
            // "Home" and not the shell itself.
            RouterPage *leaf = candidate->branch() ? candidate->branch()->top() : candidate;
            if (leaf->screen() == page)
                given = leaf;
        }
        // Catches a row that names a screen not on the stack. Without this check the page would
        // stay null and the row would quietly test the case with no page.
        QCOMPARE(given != nullptr, !page.isEmpty());
        QCOMPARE(navigation.back(given), went);
        QCOMPARE(stackText(router->rootNavigator()->pages()), stack);
    }

    // Going from "/a" to "/a/9/more" keeps the very same "A" page and adds the two missing ones.
    // Each parent carries its own part of the location, which is why popping the top one leads to
    // "/a/9" with id 9 still in place.
    void goBuildsParentsAndKeepsTheCommonPages()
    {
        auto router = makeRouter(QStringLiteral("/a"));
        RouterPageStack *root = router->rootNavigator()->pages();
        QPointer<RouterPage> list = root->pageAt(0);
        router->go(QStringLiteral("/a/9/more"));
        QCOMPARE(stackText(root), QStringLiteral("A,AItem,AItemMore"));
        QCOMPARE(root->pageAt(0), list.data());
        QCOMPARE(root->pageAt(1)->location(), QStringLiteral("/a/9"));
        QVERIFY(router->pop());
        QCOMPARE(router->location(), QStringLiteral("/a/9"));
        QCOMPARE(argsText(router->currentPage()->arguments()), argsText({{"id", "9"}}));
    }

    // A removed page lives on, closed and with the same arguments, while a view still shows it
    // (its item sliding out), whether it was popped or replaced by a navigation; it goes once
    // the last view has gone. A page no view shows goes at once.
    void removedPageStaysWhileAViewShowsIt_data()
    {
        QTest::addColumn<bool>("byGo");
        QTest::newRow("popped") << false;
        QTest::newRow("replaced by a navigation") << true;
    }
    void removedPageStaysWhileAViewShowsIt()
    {
        QFETCH(bool, byGo);
        auto router = makeRouter(QStringLiteral("/a"));
        router->go(QStringLiteral("/a/9"));
        QPointer<RouterPage> page = router->currentPage();
        QVERIFY(page);
        // Plain objects stand in for the views. The page watches their lifetime, so destroying one
        // is how a view lets go.
        auto view = std::make_unique<QObject>();
        auto other = std::make_unique<QObject>();
        page->showIn(view.get());
        page->showIn(other.get());
        QSignalSpy closed(page.data(), &RouterPage::closedChanged);
        if (byGo)
            router->go(QStringLiteral("/b"));
        else
            QVERIFY(router->pop());
        // The closing work and any deletion are flushed here, so that finding the page alive below
        // means that it is held, not merely waiting its turn.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page);
        QVERIFY(page->isClosed());
        // One signal for one closing. A repeat could start a view's closing steps twice.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(argsText(page->arguments()), argsText({{"id", "9"}}));
        QCOMPARE(page->location(), QStringLiteral("/a/9"));
        view.reset();
        // One of the two views is gone, and the other must still hold the page. A single flag
        // instead of tracking both views would delete it here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page);
        other.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page);

        router->go(QStringLiteral("/a/7"));
        QPointer<RouterPage> unshown = router->currentPage();
        QVERIFY(router->pop());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!unshown);
    }

    // The location asked for is kept as it is, both as the router's location and in the arguments
    // of the error page, together with the way home. A pushed error page behaves like other pushed
    // pages: it sits above the current one, and popping it completes its caller.
    void unknownLocationShowsTheErrorPage()
    {
        testing::LogCapture log;
        auto router = makeRouter();
        router->go(QStringLiteral("/nowhere/at/all"));
        RouterPage *page = router->currentPage();
        QCOMPARE(page->kind(), RouterPage::Kind::Error);
        QCOMPARE(page->screen(), QStringLiteral("RouterErrorScreen"));
        QCOMPARE(page->arguments().value(QStringLiteral("location")).toString(), QStringLiteral("/nowhere/at/all"));
        QCOMPARE(page->arguments().value(QStringLiteral("message")).toString(), QStringLiteral("Страница не найдена"));
        QCOMPARE(page->arguments().value(QStringLiteral("home")).toString(), QStringLiteral("/home"));
        QCOMPARE(router->location(), QStringLiteral("/nowhere/at/all"));
        QVERIFY(log.contains(QStringLiteral("[router] нет маршрута для /nowhere/at/all")));

        // A pushed unknown location is an error page above the current one.
        router->go(QStringLiteral("/a"));
        auto outcome = watch(router->push(QStringLiteral("/zzz")));
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("A,RouterErrorScreen"));
        QVERIFY(router->pop());
        QTRY_VERIFY(outcome.done());
    }

    // Five redirects in a row are followed and the sixth is refused. The refused one is still
    // recorded, which is why "/hop/6" and the endless loop both report 6.
    void redirectsUpToTheLimit_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("redirects");
        QTest::newRow("no redirect") << "/hop/0" << true << 0;
        QTest::newRow("five in a row") << "/hop/5" << true << 5;
        QTest::newRow("six in a row") << "/hop/6" << false << 6;
        QTest::newRow("endless") << "/loop" << false << 6;
    }
    void redirectsUpToTheLimit()
    {
        QFETCH(QString, location);
        QFETCH(bool, shown);
        QFETCH(int, redirects);
        testing::LogCapture log;
        auto router = makeRouter();
        // The resolution is examined first by itself, since the chain of redirects cannot be read
        // from the page that go() shows afterwards.
        const Resolution resolution = router->resolve(location);
        QCOMPARE(resolution.redirects.size(), redirects);
        QCOMPARE(resolution.ok(), shown);
        router->go(location);
        RouterPage *page = router->currentPage();
        if (shown) {
            QCOMPARE(page->screen(), QStringLiteral("Hop"));
            // After success the router stands at the end of the chain, not at the location asked
            // for.
            QCOMPARE(router->location(), QStringLiteral("/hop/0"));
        } else {
            QCOMPARE(page->kind(), RouterPage::Kind::Error);
            QCOMPARE(page->arguments().value(QStringLiteral("message")).toString(),
                     QStringLiteral("Слишком много перенаправлений"));
            // After a failure the page names the location first asked for, not the last hop, so
            // that the message and the log point at the real cause.
            QCOMPARE(page->location(), location);
            QVERIFY(log.contains(QStringLiteral("[router] слишком много перенаправлений: ") + location));
        }
    }

    // The caller waits on the page where the redirects ended. "/hop/2" was pushed, "/hop/0" is
    // shown, and its result still reaches that caller.
    void pushIsRedirectedToo()
    {
        auto router = makeRouter();
        auto outcome = watch(router->push(QStringLiteral("/hop/2")));
        QCOMPARE(router->location(), QStringLiteral("/hop/0"));
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("Shell[Home],Hop"));
        QVERIFY(router->pop(QStringLiteral("r")));
        QTRY_COMPARE(outcome.result(), QVariant(QStringLiteral("r")));
    }

    // A refresh puts the current location through the redirect rule again. With "/a/3" above home
    // and the flag on, the whole stack gives way to the login page. The location signal fires
    // once, with no report of a stage in between.
    void refreshRedirectsTheCurrentLocation()
    {
        auto router = makeRouter();
        router->push(QStringLiteral("/a/3"));
        QSignalSpy moved(router.get(), &Router::locationChanged);
        locked = true;
        router->refresh();
        QCOMPARE(router->location(), QStringLiteral("/login"));
        QCOMPARE(stackText(router->rootNavigator()->pages()), QStringLiteral("Login"));
        QCOMPARE(moved.count(), 1);
        locked = false;
        router->refresh(); // "/login" stays when unlocked
        QCOMPARE(router->location(), QStringLiteral("/login"));
    }

    // When the rule leaves the location alone, the builder runs again and its result goes into the
    // existing page. "title 1" shows that starting built the page once, "title 2" that the refresh
    // built it once more, and a single signal tells the view.
    void refreshWithoutRedirectRebuildsThePagesInPlace()
    {
        auto router = makeRouter(QStringLiteral("/titled"));
        QPointer<RouterPage> page = router->currentPage();
        QCOMPARE(page->title(), QStringLiteral("title 1"));
        QSignalSpy changed(page.data(), &RouterPage::changed);
        router->refresh();
        QCOMPARE(router->currentPage(), page.data());
        QCOMPARE(page->title(), QStringLiteral("title 2"));
        QCOMPARE(changed.count(), 1);
    }

    // An error page has no route to rebuild, so a refresh leaves it as it is until the redirect
    // rule gives another answer for its location.
    void refreshOnAnErrorPageGoesWhenTheRedirectChanges()
    {
        auto router = makeRouter(QStringLiteral("/nowhere"));
        QCOMPARE(router->currentPage()->kind(), RouterPage::Kind::Error);
        QPointer<RouterPage> error = router->currentPage();
        router->refresh();
        QCOMPARE(router->currentPage(), error.data()); // nothing changed: the same error page
        locked = true;
        router->refresh();
        QCOMPARE(router->location(), QStringLiteral("/login"));
    }

    void extraValueReachesTheBuilderAndQmlValuesAreUnwrapped()
    {
        std::vector<Route> table;
        table.push_back(Route::page(QStringLiteral("/x"), [](const RouteState &s) {
            return named(QStringLiteral("X"), {{QStringLiteral("extra"), s.extra}});
        }));
        RouterOptions options;
        options.initialLocation = QStringLiteral("/x");
        Router router(std::move(table), options);
        QVERIFY(!router.currentPage()->arguments().value(QStringLiteral("extra")).isValid());
        QJSEngine engine;
        const QJSValue js = engine.evaluate(QStringLiteral("({ id: 'i1', price: 10 })"));
        // The object is wrapped in a QVariant as a script value, the form in which QML may pass
        // it. The builder must see an ordinary map, so that route code can read it without knowing
        // about script values.
        router.go(QStringLiteral("/x"), QVariant::fromValue(js));
        const QVariant extra = router.currentPage()->arguments().value(QStringLiteral("extra"));
        QCOMPARE(extra.metaType().id(), int(QMetaType::QVariantMap));
        QCOMPARE(extra.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("i1"));
    }
};

// Tests the navigator's own duties: counting views, and holding full-screen pages, dialogs and
// snack bars. Most of these tests need no router.
class TstRootNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Views are counted, not flagged: after two attachments one detachment still leaves a context.
    // The signal fires just when the answer flips, from none to one and from one to none, hence
    // two signals. The third detachment finds nothing to remove and must not push the count below
    // zero.
    void contextFollowsTheViews()
    {
        RootNavigator navigator;
        QSignalSpy spy(&navigator, &RootNavigator::hasContextChanged);
        QVERIFY(!navigator.hasContext());
        navigator.attachView();
        navigator.attachView();
        QVERIFY(navigator.hasContext());
        navigator.detachView();
        QVERIFY(navigator.hasContext());
        navigator.detachView();
        QVERIFY(!navigator.hasContext());
        navigator.detachView();
        QCOMPARE(spy.count(), 2);
    }

    // A page put straight on the navigator has no location, so the router keeps reporting the
    // route page beneath it. It still takes its place in the one stack: the first pop removes "B"
    // and the second closes the call page with its result.
    void fullScreenPagesSitAboveTheRoutePages()
    {
        RouterOptions options;
        options.initialLocation = QStringLiteral("/a");
        Router router(fixtureTable(), options);
        auto call = watch(router.rootNavigator()->pushPage(QStringLiteral("IncomingCallScreen"),
                                                           {{QStringLiteral("callId"), QStringLiteral("c1")}}));
        QCOMPARE(stackText(router.rootNavigator()->pages()), QStringLiteral("A,IncomingCallScreen"));
        // The location stays the route page's; a push goes above the call page.
        QCOMPARE(router.location(), QStringLiteral("/a"));
        router.push(QStringLiteral("/b"));
        QCOMPARE(stackText(router.rootNavigator()->pages()), QStringLiteral("A,IncomingCallScreen,B"));
        QVERIFY(router.pop());
        QVERIFY(router.pop(QStringLiteral("declined")));
        QTRY_VERIFY(call.done());
        QCOMPARE(call.result(), QVariant(QStringLiteral("declined")));
    }

    void dialogsCompleteWithTheirValue()
    {
        RootNavigator navigator;
        DialogSpec spec;
        spec.title = QStringLiteral("Приглашение в переговорную");
        spec.actions = {{QStringLiteral("Позже"), false, false}, {QStringLiteral("Открыть"), true, true}};
        auto answered = watch(navigator.showDialog(spec));
        auto dropped = watch(navigator.showDialog(DialogSpec{}));
        QCOMPARE(navigator.dialogs()->count(), 2);
        RouterPage *first = navigator.dialogs()->pageAt(0);
        QCOMPARE(first->screen(), QStringLiteral("RouterDialog"));
        QCOMPARE(first->arguments().value(QStringLiteral("title")).toString(), spec.title);
        QCOMPARE(first->arguments().value(QStringLiteral("actions")).toList().size(), 2);
        // Answering the lower of two open dialogs completes its own caller alone; the other stays
        // open until closeDialogs() ends it.
        QVERIFY(first->close(true));
        QTRY_VERIFY(answered.done());
        QCOMPARE(answered.result(), QVariant(true));
        navigator.closeDialogs();
        QTRY_VERIFY(dropped.done());
        // A dialog closed without an answer gives an invalid value, which callers can tell apart
        // from a chosen false.
        QVERIFY(!dropped.result().isValid());
        QCOMPARE(navigator.dialogs()->count(), 0);
    }

    // Reads the loosely typed map that QML passes. An explicit "dismissible" of false must survive
    // the conversion, and an action's value keeps its type, here the number 1, because it is what
    // the waiting caller receives.
    void dialogSpecFromQmlMap()
    {
        const DialogSpec spec = RootNavigator::dialogSpecFromMap(
            {{"title", "T"},
             {"text", "Body"},
             {"dismissible", false},
             {"actions", QVariantList{QVariantMap{{"label", "OK"}, {"value", 1}, {"primary", true}}}}});
        QCOMPARE(spec.title, QStringLiteral("T"));
        QCOMPARE(spec.text, QStringLiteral("Body"));
        QVERIFY(!spec.dismissible);
        QCOMPARE(spec.actions.size(), 1);
        QCOMPARE(spec.actions.first().value, QVariant(1));
        QVERIFY(spec.actions.first().primary);
    }

    void snackBarsShowOneAfterAnother()
    {
        RootNavigator navigator;
        using std::chrono::milliseconds;
        // The texts shown, in turn, as the bar changes: the second shows for 30 ms only, less than
        // a look now and then at a busy machine's pace can be sure to catch.
        QStringList shown;
        connect(&navigator, &RootNavigator::snackBarChanged, this, [&] {
            // The signal may come more than once for the same bar, so a text is noted only when it
            // differs from the last one.
            if (navigator.snackBarVisible() && (shown.isEmpty() || shown.last() != navigator.snackBarText()))
                shown.append(navigator.snackBarText());
        });
        navigator.showSnackBar(QStringLiteral("Первое"), milliseconds(30));
        navigator.showSnackBar(QStringLiteral("Второе"), milliseconds(30));
        QVERIFY(navigator.snackBarVisible());
        QCOMPARE(navigator.snackBarText(), QStringLiteral("Первое"));
        QTRY_COMPARE(shown, (QStringList{QStringLiteral("Первое"), QStringLiteral("Второе")}));
        QTRY_VERIFY(!navigator.snackBarVisible());
        // The recorder refers to a local list that is destroyed before the navigator. Cutting the
        // connection keeps later signals, even those sent while the navigator is being destroyed,
        // from reaching it.
        disconnect(&navigator, nullptr, this, nullptr);
        // With a minute on each bar the timer plays no part in what follows: the second text can
        // appear only because the first was hidden by hand.
        navigator.showSnackBar(QStringLiteral("Третье"), milliseconds(60000));
        navigator.showSnackBar(QStringLiteral("Четвёртое"), milliseconds(60000));
        navigator.hideCurrentSnackBar();
        QCOMPARE(navigator.snackBarText(), QStringLiteral("Четвёртое"));
        navigator.clearSnackBars();
        QVERIFY(!navigator.snackBarVisible());
        // A server's megabyte is cut to what the bar can show.
        navigator.showSnackBar(QString(1 << 20, QLatin1Char('x')), milliseconds(60000));
        // The cut leaves 299 characters and the ellipsis, 300 in all, from a text of 1,048,576.
        QCOMPARE(navigator.snackBarText(), QString(299, QLatin1Char('x')) + u'…');
        navigator.clearSnackBars();
    }

    // A page's result reaches its waiter from the event loop; when the application ends before
    // the loop turns again (the call is dropped unrun), the waiter is resumed all the same, so
    // that its frame does not stay behind.
    void pageResultWaiterIsNeverLeftBehind_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("event loop turns") << false;
        QTest::newRow("call dropped") << true;
    }
    // Covers both ends of a queued resumption: the call is run, or it is thrown away. In either
    // case the waiting coroutine must finish.
    void pageResultWaiterIsNeverLeftBehind()
    {
        QFETCH(bool, dropped);
        auto completion = std::make_shared<PageCompletion>();
        QCoro::Task<QVariant> waiting = awaitPageResult(completion);
        QVERIFY(!waiting.isReady());
        completion->finish(QVariant(42));
        QVERIFY(!waiting.isReady()); // never inside the call that closed the page
        // Takes the queued call out of the application's event queue, as happens when the program
        // ends first. The call is destroyed without running, and that destruction has to resume
        // the waiter.
        if (dropped)
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        else
            QCoreApplication::processEvents();
        QVERIFY(waiting.isReady());
        // The coroutine held a share of the completion while it waited. One remaining owner shows
        // that its frame is gone; a frame left behind would make it two.
        QCOMPARE(completion.use_count(), 1);
    }

    // The navigator outlives the router in the inner block. Pages left on it would refer to a
    // router that no longer exists, so the router takes its own away when it is destroyed.
    void routerOnASharedNavigatorClearsItsPagesWhenGone()
    {
        RootNavigator navigator;
        {
            RouterOptions options;
            options.initialLocation = QStringLiteral("/a");
            Router router(fixtureTable(), options, &navigator);
            QCOMPARE(navigator.pages()->count(), 1);
        }
        QCOMPARE(navigator.pages()->count(), 0);
    }
};

// The three classes are registered one by one, so a new class here needs a line of its own or it
// will not run. The include that follows holds the meta-object code for all of them and has to
// come after their definitions.
VERTA_TEST_CLASS(TstRouteMatching)
VERTA_TEST_CLASS(TstRouterNavigation)
VERTA_TEST_CLASS(TstRootNavigator)
#include "tst_router_core.moc"
