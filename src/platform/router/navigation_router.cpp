/*
 * Turns locations into pages on a root stack and, under a shell page, on that shell's branch
 * stack. A location first goes through the redirects and is then matched to a chain of steps; go()
 * makes the stacks follow that chain and keeps the leading pages that already show it, while
 * push() adds one page for the last step. The stacks report changes back, and the router derives
 * its current location and whether it can pop from what they hold. Pages point into the route
 * table, so the table must stay unchanged while they exist.
 */
#include "platform/router/navigation_router.h"

#include <QJSValue>
#include <QCoro/QCoroQml>

#include "platform/log/platform_logging.h"
#include "platform/router/root_navigator.h"
#include "platform/router/route_location.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"

namespace verta::router {

namespace {

void registerQmlTaskOnce()
{
    static const bool done = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(done);
}

// Index of the first shell step, or -1 when the chain has none. Steps up to and including it
// belong to the root stack, later ones to the shell's branch.
qsizetype shellIndex(const std::vector<MatchStep> &chain)
{
    for (qsizetype i = 0; i < qsizetype(chain.size()); ++i)
        if (chain[size_t(i)].route->kind == Route::Kind::Shell)
            return i;
    return -1;
}

// Only the last step carries the full location; a page beneath it carries just the part it
// matched, so it stays the same page when a deeper step changes.
QString stepLocation(const MatchStep &step, bool leaf)
{
    return leaf ? step.state.location : step.state.matchedLocation;
}

// Whether `page` already shows `step`, so that a new stack starting with it can keep it.
bool showsStep(const RouterPage *page, const MatchStep &step, bool leaf)
{
    if (page->route() != step.route)
        return false;
    if (step.route->kind == Route::Kind::Shell)
        return page->kind() == RouterPage::Kind::Shell;
    return page->kind() == RouterPage::Kind::Route && page->location() == stepLocation(step, leaf)
           && page->routeState().extra == step.state.extra;
}

} // namespace

// A navigator made here is a child of the router, which is how the destructor tells an owned one
// from a borrowed one. The stack is watched before the initial go().
Router::Router(std::vector<Route> routes, RouterOptions options, RootNavigator *navigator, QObject *parent)
    : QObject(parent), m_routes(std::move(routes)), m_options(std::move(options)),
      m_navigator(navigator ? navigator : new RootNavigator(QStringLiteral("root"), this))
{
    registerQmlTaskOnce();
    watchStack(m_navigator->pages());
    if (!m_options.initialLocation.isEmpty())
        go(m_options.initialLocation);
}

Router::~Router()
{
    // Pages this router put on a navigator it does not own hold pointers into its route table.
    if (m_navigator->parent() != this) {
        // Disconnected first, so that emptying the stack does not call updateLocation() and emit
        // signals from a router being destroyed.
        disconnect(m_navigator->pages(), nullptr, this, nullptr);
        m_navigator->pages()->replaceFrom(0, {});
    }
}

// A value passed from QML can arrive wrapped in a QJSValue, which is tied to its engine.
// Unwrapping it gives redirects, builders and the comparison in showsStep() plain data.
QVariant Router::normaliseExtra(const QVariant &extra)
{
    if (extra.metaType() == QMetaType::fromType<QJSValue>())
        return extra.value<QJSValue>().toVariant();
    return extra;
}

// Follows redirects until one returns nothing or the same location, then matches the final
// location. Failure is reported in the result's error, never by a throw of its own.
Resolution Router::resolve(const QString &location, const QVariant &extra) const
{
    Resolution result;
    QString current = location;
    if (m_options.redirect) {
        int count = 0;
        for (;;) {
            const ParsedLocation parsed = ParsedLocation::parse(current);
            const std::optional<QString> next =
                m_options.redirect(RouteRequest{current, parsed.path, parsed.query, extra});
            if (!next || *next == current)
                break;
            // The limit counts followed redirects: with a limit of 5 the sixth is recorded but not
            // followed, which leaves 6 entries. makeErrorPage() recognises this case by that extra
            // entry. The location reported is the one first asked for.
            if (count == m_options.redirectLimit) {
                result.location = location;
                result.redirects.append(*next);
                result.error = QStringLiteral("Слишком много перенаправлений");
                return result;
            }
            ++count;
            result.redirects.append(*next);
            current = *next;
        }
    }
    result.location = current;
    result.chain = matchLocation(m_routes, current, extra);
    if (result.chain.empty())
        result.error = QStringLiteral("Страница не найдена");
    return result;
}

// Builds the page but puts it on no stack; the caller does that. A shell page's branch is watched
// from here on, so changes inside it also update the location.
RouterPage *Router::makePage(const MatchStep &step, bool leaf)
{
    if (step.route->kind == Route::Kind::Shell) {
        PageSpec spec;
        spec.screen = step.route->shellScreen;
        auto *page = new RouterPage(RouterPage::Kind::Shell, QString(), spec);
        page->setOrigin(step.route, step.state);
        page->setRouter(this);
        watchStack(page->branch());
        return page;
    }
    auto *page = new RouterPage(RouterPage::Kind::Route, stepLocation(step, leaf), step.route->build(step.state));
    page->setOrigin(step.route, step.state);
    page->setRouter(this);
    return page;
}

RouterPage *Router::makeErrorPage(const Resolution &resolution)
{
    if (resolution.redirects.size() > m_options.redirectLimit)
        qCInfo(lcRouter).noquote() << QStringLiteral("слишком много перенаправлений: ") + resolution.location
                                          + QStringLiteral(" → ") + resolution.redirects.join(QStringLiteral(" → "));
    else
        qCInfo(lcRouter).noquote() << QStringLiteral("нет маршрута для ") + resolution.location;
    PageSpec spec;
    spec.screen = m_options.errorScreen;
    spec.arguments = {{QStringLiteral("location"), resolution.location},
                      {QStringLiteral("message"), resolution.error},
                      {QStringLiteral("home"), m_options.homeLocation}};
    auto *page = new RouterPage(RouterPage::Kind::Error, resolution.location, spec);
    page->setRouter(this);
    return page;
}

// Replaces what the stacks show with the chain of the location. For example, with a shell whose
// branch holds a list and item 7, going to item 9 under the same list keeps the shell and the list
// and replaces only the last page. A failed resolution replaces the whole root stack with one
// error page.
void Router::go(const QString &location, const QVariant &rawExtra)
{
    const QVariant extra = normaliseExtra(rawExtra);
    const Resolution resolution = resolve(location, extra);
    RouterPageStack *root = m_navigator->pages();
    if (!resolution.ok()) {
        root->replaceFrom(0, {makeErrorPage(resolution)});
        updateLocation();
        return;
    }

    const std::vector<MatchStep> &chain = resolution.chain;
    const qsizetype shellAt = shellIndex(chain);
    // A shell is the last step on the root: for a chain of shell, list and item, shellAt is 0, one
    // step goes to the root and two go to the branch.
    const qsizetype rootSteps = shellAt >= 0 ? shellAt + 1 : qsizetype(chain.size());
    const auto isLeaf = [&](qsizetype i) { return i == qsizetype(chain.size()) - 1; };

    int keep = 0;
    // Only an unbroken run from the bottom can be kept; the first page that differs ends it, and
    // everything above is replaced even if it would match.
    while (keep < root->count() && keep < rootSteps && showsStep(root->pageAt(keep), chain[size_t(keep)], isLeaf(keep)))
        ++keep;

    QList<RouterPage *> added;
    for (qsizetype i = keep; i < rootSteps; ++i)
        added.append(makePage(chain[size_t(i)], isLeaf(i)));

    if (shellAt >= 0) {
        // When the shell was not kept, it is the last page just made, because the root steps end
        // with it.
        RouterPage *shell = shellAt < keep ? root->pageAt(int(shellAt)) : added.last();
        RouterPageStack *branch = shell->branch();
        int branchKeep = 0;
        while (branchKeep < branch->count() && shellAt + 1 + branchKeep < qsizetype(chain.size())
               && showsStep(branch->pageAt(branchKeep), chain[size_t(shellAt + 1 + branchKeep)],
                            isLeaf(shellAt + 1 + branchKeep)))
            ++branchKeep;
        QList<RouterPage *> branchAdded;
        for (qsizetype i = shellAt + 1 + branchKeep; i < qsizetype(chain.size()); ++i)
            branchAdded.append(makePage(chain[size_t(i)], isLeaf(i)));
        // The branch is filled before a new shell goes onto the root stack, so the shell does not
        // appear there with an empty branch, which topRoutePage() would skip.
        branch->replaceFrom(branchKeep, branchAdded);
        rebuildPages(branch, branchKeep);
    }
    root->replaceFrom(keep, added);
    rebuildPages(root, keep);
    updateLocation();
}

// Not a coroutine itself: the page is already on its stack when this returns, and the returned
// task only waits for the page's result.
QCoro::Task<QVariant> Router::push(const QString &location, const QVariant &rawExtra)
{
    const QVariant extra = normaliseExtra(rawExtra);
    const Resolution resolution = resolve(location, extra);
    RouterPageStack *root = m_navigator->pages();
    RouterPage *page = nullptr;
    if (!resolution.ok()) {
        page = makeErrorPage(resolution);
        root->push(page);
    } else {
        const std::vector<MatchStep> &chain = resolution.chain;
        const qsizetype shellAt = shellIndex(chain);
        // Only the last step becomes a page; earlier steps are not placed beneath it, so popping
        // returns to whatever was shown before.
        page = makePage(chain.back(), true);
        if (shellAt < 0) {
            root->push(page);
        } else {
            // A branch location goes onto the branch's own navigator: the one shell page of the
            // root navigator comes to the top, or a new shell page is pushed.
            int found = -1;
            for (int i = root->count() - 1; i >= 0 && found < 0; --i)
                if (root->pageAt(i)->route() == chain[size_t(shellAt)].route)
                    found = i;
            if (found >= 0) {
                // Root pages above the shell, such as dialogs, are removed, otherwise they would
                // cover the pushed page.
                root->replaceFrom(found + 1, {});
                root->pageAt(found)->branch()->push(page);
            } else {
                RouterPage *shell = makePage(chain[size_t(shellAt)], false);
                shell->branch()->push(page);
                root->push(shell);
            }
        }
    }
    updateLocation();
    return awaitPageResult(page->completion());
}

QCoro::QmlTask Router::pushFromQml(const QString &location, const QVariant &extra)
{
    return push(location, extra);
}

bool Router::pop(const QVariant &result)
{
    RouterPageStack *root = m_navigator->pages();
    RouterPage *top = root->top();
    if (!top)
        return false;
    // A branch keeps its first page: with two pages the upper one is popped, with one the pop
    // falls to the root stack. canPop() makes the same distinction.
    if (top->kind() == RouterPage::Kind::Shell && top->branch()->count() > 1)
        return top->branch()->pop(result);
    return root->pop(result);
}

bool Router::canPop() const
{
    const RouterPageStack *root = m_navigator->pages();
    const RouterPage *top = root->top();
    if (!top)
        return false;
    if (top->kind() == RouterPage::Kind::Shell && top->branch()->count() > 1)
        return true;
    return root->count() > 1;
}

// Resolves the current location again, for when the outcome of the redirects may have changed. A
// redirect leads to a full go(); without one the pages stay and are rebuilt in place.
void Router::refresh()
{
    RouterPage *current = topRoutePage();
    if (!current)
        return;
    const QString location = current->location();
    const QVariant extra = current->routeState().extra;
    const Resolution resolution = resolve(location, extra);
    if (current->kind() == RouterPage::Kind::Error) {
        // An error page is left alone while its location still fails in the same way, without
        // redirects; otherwise go() replaces it.
        if (resolution.ok() || resolution.location != location || !resolution.redirects.isEmpty())
            go(location, extra);
        return;
    }
    if (!resolution.redirects.isEmpty()) {
        go(location, extra);
        return;
    }
    rebuildPages(m_navigator->pages(), m_navigator->pages()->count());
}

// The topmost page that stands for a location. Dialogs and full-screen pages are passed over, so
// opening one does not change the location; a shell is represented by the top of its branch.
RouterPage *Router::topRoutePage() const
{
    const RouterPageStack *root = m_navigator->pages();
    for (int i = root->count() - 1; i >= 0; --i) {
        RouterPage *page = root->pageAt(i);
        switch (page->kind()) {
        case RouterPage::Kind::Shell:
            if (page->branch()->top())
                return page->branch()->top();
            break;
        case RouterPage::Kind::Route:
        case RouterPage::Kind::Error: return page;
        case RouterPage::Kind::FullScreen:
        case RouterPage::Kind::Dialog: break;
        }
    }
    return nullptr;
}

RouterPage *Router::currentPage() const
{
    return topRoutePage();
}

QString Router::location() const
{
    return m_location;
}

// Builds the specification of the first upTo pages again from their stored state. go() passes the
// number of kept pages, since those above were just built; a shell among them has its whole branch
// rebuilt.
void Router::rebuildPages(RouterPageStack *stack, int upTo)
{
    for (int i = 0; i < upTo && i < stack->count(); ++i) {
        RouterPage *page = stack->pageAt(i);
        if (page->kind() == RouterPage::Kind::Route && page->route() && page->route()->build)
            page->rebuild(page->route()->build(page->routeState()));
        else if (page->kind() == RouterPage::Kind::Shell)
            rebuildPages(page->branch(), page->branch()->count());
    }
}

void Router::watchStack(RouterPageStack *stack)
{
    connect(stack, &RouterPageStack::changed, this, &Router::updateLocation);
}

void Router::updateLocation()
{
    const RouterPage *page = topRoutePage();
    const QString location = page ? page->location() : QString();
    const bool poppable = canPop();
    // Both values are compared because a dialog over a single page leaves the location as it was
    // but makes popping possible. Repeated calls with nothing new emit no signal, so callers need
    // not check first.
    if (location == m_location && poppable == m_canPop)
        return;
    m_location = location;
    m_canPop = poppable;
    Q_EMIT locationChanged();
}

} // namespace verta::router
