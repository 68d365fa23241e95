#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace verta::router {

// What a page builder sees of the navigation it serves.
struct RouteState {
    QString location;                       // the whole requested location (path and query)
    QString path;                           // its path, percent-encoded
    QString matchedLocation;                // the part of the path matched up to and including this entry
    QHash<QString, QString> pathParameters; // decoded once, after matching
    QMap<QString, QString> query;           // decoded
    QVariant extra;                         // the navigation's extra value, as given

    // The path parameter, or `fallback` when it is missing or empty.
    QString param(const QString &name, const QString &fallback = QString()) const;
    // The query value, or none when the key is absent.
    std::optional<QString> queryValue(const QString &name) const;
    // The query value as a variant: the text, or a null variant when absent.
    QVariant queryOrNull(const QString &name) const;
};

// What a page shows: the screen's name (a QML component looked up by that name), its arguments,
// and an optional app bar with a title and a back arrow that pops the page.
struct PageSpec {
    QString screen;
    QVariantMap arguments;
    bool appBar = false;
    QString title;
};

using PageBuilder = std::function<PageSpec(const RouteState &)>;

// One entry of the route table. A page entry has a path pattern: top-level patterns begin with
// "/", children extend their parent's path with a relative pattern. Literal segments match
// regardless of letter case; a ":name" segment matches one non-empty segment and gives the path
// parameter "name". A shell entry has no path of its own: its children form its one branch, whose
// pages live on the branch's own navigator inside the shell page.
struct Route {
    enum class Kind { Page, Shell };
    Kind kind = Kind::Page;
    QString pattern;
    PageBuilder build;   // page entries
    QString shellScreen; // shell entries: the shell view's screen name
    QString branchLabel; // shell entries: the label of the branch navigator
    std::vector<Route> children;

    static Route page(QString pattern, PageBuilder build, std::vector<Route> children = {});
    static Route shell(QString shellScreen, QString branchLabel, std::vector<Route> children);
};

// One step of a match: the entry and the state it is built with.
struct MatchStep {
    const Route *route = nullptr;
    RouteState state;
};

// Finds the entries serving `location`: top-level entries are tried in table order, and an entry
// serves the location only when its whole pattern (with its children's, for a child) matches the
// whole path. The result lists the chain from the top-level entry down to the serving entry; it
// is empty when nothing matches.
std::vector<MatchStep> matchLocation(const std::vector<Route> &table, const QString &location,
                                     const QVariant &extra = QVariant());

} // namespace verta::router
