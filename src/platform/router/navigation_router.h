#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

#include "platform/router/route_table.h"

namespace verta::router {

class RootNavigator;
class RouterPage;
class RouterPageStack;

// What the redirect sees of a requested navigation.
struct RouteRequest {
    QString location;             // as requested
    QString path;                 // its path, percent-encoded, trailing "/" removed
    QMap<QString, QString> query; // decoded
    QVariant extra;
};

// Returns the location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteRequest &)>;

struct RouterOptions {
    Redirect redirect;
    int redirectLimit = 5;
    QString initialLocation = QStringLiteral("/");
    // Where the error page's way out leads.
    QString homeLocation = QStringLiteral("/");
    QString errorScreen = QStringLiteral("RouterErrorScreen");
};

// The outcome of resolving a location: the redirects taken, and either the matched chain or the
// error the router shows instead.
struct Resolution {
    QString location;             // after the redirects
    QStringList redirects;        // each redirect target, in order
    std::vector<MatchStep> chain; // empty on error
    QString error;                // empty on success
    bool ok() const { return error.isEmpty(); }
};

// A declarative router over a route table. Its root pages live on the root navigator; a shell
// entry's pages live on the shell page's own branch navigator, so the shell page stays alive
// under pages pushed on the root navigator.
//
// Every navigation (the initial one, go, push and the refresh) first runs the redirect, at most
// `redirectLimit` times in a row; one more redirect shows the error page instead. A location that
// no entry matches shows the error page too.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is made in C++")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
    Q_PROPERTY(verta::router::RootNavigator *rootNavigator READ rootNavigator CONSTANT)
    Q_MOC_INCLUDE("platform/router/root_navigator.h")

public:
    // `navigator`: the root navigator to use (one is made when none is given; a given one must
    // outlive the router).
    Router(std::vector<Route> routes, RouterOptions options, RootNavigator *navigator = nullptr,
           QObject *parent = nullptr);
    ~Router() override;

    const std::vector<Route> &routes() const { return m_routes; }
    RootNavigator *rootNavigator() const { return m_navigator; }

    // The location of the page on top (full-screen pages of the root navigator aside).
    QString location() const;
    // The route page on top (inside the shell's branch when the shell is on top).
    RouterPage *currentPage() const;
    bool canPop() const;

    // Resolves `location` without navigating: the redirect loop, then the match.
    Resolution resolve(const QString &location, const QVariant &extra = QVariant()) const;

    // Replaces the stack with the pages of `location` (its parents below it). Pages of the old
    // stack that the new one starts with stay alive.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = QVariant());
    // Puts the page of `location` on top; completes with the result it is popped with (a null
    // variant when it is removed without one).
    QCoro::Task<QVariant> push(const QString &location, const QVariant &extra = QVariant());
    Q_INVOKABLE QCoro::QmlTask pushFromQml(const QString &location, const QVariant &extra = QVariant());
    // Pops the page on top with `result`; false when there is nothing to pop.
    Q_INVOKABLE bool pop(const QVariant &result = QVariant());

    // Runs the redirect again for the current location: goes where it points, or, when it stays,
    // builds the current pages again (their titles and arguments follow the changed state).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void locationChanged();

private:
    RouterPage *makePage(const MatchStep &step, bool leaf);
    RouterPage *makeErrorPage(const Resolution &resolution);
    RouterPage *topRoutePage() const;
    void rebuildPages(RouterPageStack *stack, int upTo);
    void watchStack(RouterPageStack *stack);
    void updateLocation();
    static QVariant normaliseExtra(const QVariant &extra);

    std::vector<Route> m_routes;
    RouterOptions m_options;
    RootNavigator *m_navigator;
    QString m_location;
    bool m_canPop = false;
};

} // namespace verta::router
