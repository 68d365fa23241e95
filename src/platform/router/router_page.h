#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <coroutine>
#include <memory>

#include "platform/router/route_table.h"

namespace verta::router {

class Router;
class RouterPageStack;

// The result a page closes with, shared between the page and whoever awaits it. The awaiting
// coroutine is resumed from the event loop, never inside the navigation call that closed the page.
class PageCompletion {
public:
    bool isDone() const { return m_done; }
    QVariant value() const { return m_value; }
    void finish(const QVariant &value);

    struct Awaiter {
        std::shared_ptr<PageCompletion> completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion->m_waiter = handle; }
        QVariant await_resume() const { return completion->m_value; }
    };

private:
    bool m_done = false;
    QVariant m_value;
    std::coroutine_handle<> m_waiter;
};

// Awaits the result of the page behind `completion`.
QCoro::Task<QVariant> awaitPageResult(std::shared_ptr<PageCompletion> completion);

// One page of a navigator: a route page, the shell page (which carries its branch's navigator),
// the error page, a full-screen page shown on the root navigator, or a dialog.
class RouterPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pages are made by the router")
    Q_PROPERTY(int key READ key CONSTANT)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(QVariantMap arguments READ arguments NOTIFY changed)
    Q_PROPERTY(bool appBar READ appBar NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(verta::router::RouterPageStack *branch READ branch CONSTANT)
    Q_PROPERTY(verta::router::Router *router READ router CONSTANT)
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)
    Q_MOC_INCLUDE("platform/router/navigation_router.h")
    Q_MOC_INCLUDE("platform/router/router_page_stack.h")

public:
    enum class Kind { Route, Shell, Error, FullScreen, Dialog };
    Q_ENUM(Kind)

    RouterPage(Kind kind, QString location, const PageSpec &spec, QObject *parent = nullptr);
    ~RouterPage() override;

    int key() const { return m_key; }
    Kind kind() const { return m_kind; }
    QString location() const { return m_location; }
    QString screen() const { return m_spec.screen; }
    QVariantMap arguments() const { return m_spec.arguments; }
    bool appBar() const { return m_spec.appBar; }
    QString title() const { return m_spec.title; }
    PageSpec spec() const { return m_spec; }
    RouterPageStack *branch() const { return m_branch; }
    // The router that made this page (none for pages shown directly on a navigator).
    Router *router() const;
    void setRouter(Router *router);

    // The navigator holding this page (none once removed).
    RouterPageStack *stack() const { return m_stack; }

    // Closes this page with `result` (the back arrow, a dialog's button). The only page of a
    // navigator cannot be closed; returns whether the page was closed.
    Q_INVOKABLE bool close(const QVariant &result = QVariant());

    // Keeps this page (its arguments, location and router) alive while `view` shows it: a page
    // removed from its navigator goes once every view showing it has gone, so that a screen
    // leaving with its transition still reads its own route.
    Q_INVOKABLE void showIn(QObject *view);
    // Removed from its navigator (its views may still be leaving).
    bool isClosed() const { return m_closed; }

    // The result of this page, when it is closed (or removed) — a null variant when removed
    // without a result.
    QCoro::Task<QVariant> result();
    std::shared_ptr<PageCompletion> completion() const { return m_completion; }

    // The route entry and state that built this page (route and shell pages).
    const Route *route() const { return m_route; }
    const RouteState &routeState() const { return m_state; }
    void setOrigin(const Route *route, const RouteState &state);
    void rebuild(const PageSpec &spec);

Q_SIGNALS:
    void changed();
    void closedChanged();

private:
    friend class RouterPageStack;
    // Called by the navigator that removed this page: deleted once no view shows it.
    void release();
    void deleteWhenUnshown();
    int m_key;
    Kind m_kind;
    QString m_location;
    PageSpec m_spec;
    RouterPageStack *m_branch = nullptr;
    QPointer<RouterPageStack> m_stack;
    QPointer<QObject> m_router;
    const Route *m_route = nullptr;
    RouteState m_state;
    std::shared_ptr<PageCompletion> m_completion;
    QList<QPointer<QObject>> m_views;
    bool m_closed = false;
};

} // namespace verta::router
