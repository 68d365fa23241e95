#include "platform/router/router_page.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/router/navigation_router.h"
#include "platform/router/router_page_stack.h"

namespace verta::router {

namespace {

// Resumes the coroutine waiting for a page's result exactly once: from the event loop, or, when
// the call is dropped unrun (the application ends before its event loop turns again), as it is
// dropped. A waiting frame never outlives the call that owns its resumption.
struct Resumption {
    std::coroutine_handle<> waiter;
    void run()
    {
        if (const auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
    ~Resumption() { run(); }
};

} // namespace

void PageCompletion::finish(const QVariant &value)
{
    if (m_done)
        return;
    m_done = true;
    m_value = value;
    if (const auto waiter = std::exchange(m_waiter, {})) {
        // Resume from the event loop, so that the continuation never runs inside the navigation
        // that closed the page.
        const auto resumption = std::make_shared<Resumption>();
        resumption->waiter = waiter;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app
            || !QMetaObject::invokeMethod(
                app, [resumption] { resumption->run(); }, Qt::QueuedConnection))
            resumption->run();
    }
}

QCoro::Task<QVariant> awaitPageResult(std::shared_ptr<PageCompletion> completion)
{
    // A named awaiter: g++ 12 destroys a braced temporary in a co_await operand twice.
    PageCompletion::Awaiter awaiter{std::move(completion)};
    co_return co_await awaiter;
}

namespace {
int nextPageKey()
{
    static int key = 0;
    return ++key;
}
} // namespace

RouterPage::RouterPage(Kind kind, QString location, const PageSpec &spec, QObject *parent)
    : QObject(parent), m_key(nextPageKey()), m_kind(kind), m_location(std::move(location)), m_spec(spec),
      m_completion(std::make_shared<PageCompletion>())
{
    if (kind == Kind::Shell)
        m_branch = new RouterPageStack(spec.screen, false, this);
}

RouterPage::~RouterPage()
{
    m_completion->finish(QVariant());
}

bool RouterPage::close(const QVariant &result)
{
    if (!m_stack)
        return false;
    return m_stack->remove(this, result);
}

void RouterPage::showIn(QObject *view)
{
    if (!view || m_views.contains(view))
        return;
    m_views.append(view);
    connect(view, &QObject::destroyed, this, [this] {
        m_views.removeIf([](const QPointer<QObject> &v) { return v.isNull(); });
        deleteWhenUnshown();
    });
}

void RouterPage::release()
{
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closedChanged();
    }
    deleteWhenUnshown();
}

void RouterPage::deleteWhenUnshown()
{
    if (!m_closed)
        return;
    m_views.removeIf([](const QPointer<QObject> &v) { return v.isNull(); });
    // A view going away is told so while its items still read their bindings: the page goes once
    // control returns to the event loop.
    if (m_views.isEmpty())
        deleteLater();
}

QCoro::Task<QVariant> RouterPage::result()
{
    return awaitPageResult(m_completion);
}

Router *RouterPage::router() const
{
    return qobject_cast<Router *>(m_router.data());
}

void RouterPage::setRouter(Router *router)
{
    m_router = router;
}

void RouterPage::setOrigin(const Route *route, const RouteState &state)
{
    m_route = route;
    m_state = state;
}

void RouterPage::rebuild(const PageSpec &spec)
{
    const bool same = spec.screen == m_spec.screen && spec.arguments == m_spec.arguments && spec.appBar == m_spec.appBar
                      && spec.title == m_spec.title;
    if (same)
        return;
    m_spec = spec;
    Q_EMIT changed();
}

} // namespace verta::router
