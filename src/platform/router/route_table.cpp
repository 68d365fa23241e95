/*
 * Finds the entries that serve a location by a depth-first search of the route tree, in table
 * order, where the first full match wins. matchLocation parses the location once and lets Matcher
 * try each top-level entry. An entry adds its own step only after it or a child has consumed the
 * whole path, so failed attempts leave nothing in the result. Afterwards the leaf's parameters are
 * copied up to the other steps.
 */
#include "platform/router/route_table.h"

#include "platform/router/route_location.h"

namespace verta::router {

QString RouteState::param(const QString &name, const QString &fallback) const
{
    const QString value = pathParameters.value(name);
    return value.isEmpty() ? fallback : value;
}

std::optional<QString> RouteState::queryValue(const QString &name) const
{
    // A key without a value still counts as present: "?debug" gives an empty text, not nullopt.
    const auto it = query.constFind(name);
    if (it == query.constEnd())
        return std::nullopt;
    return it.value();
}

QVariant RouteState::queryOrNull(const QString &name) const
{
    const auto value = queryValue(name);
    return value ? QVariant(*value) : QVariant();
}

Route Route::page(QString pattern, PageBuilder build, std::vector<Route> children)
{
    Route r;
    r.kind = Kind::Page;
    r.pattern = std::move(pattern);
    r.build = std::move(build);
    r.children = std::move(children);
    return r;
}

Route Route::shell(QString shellScreen, QString branchLabel, std::vector<Route> children)
{
    Route r;
    r.kind = Kind::Shell;
    r.shellScreen = std::move(shellScreen);
    r.branchLabel = std::move(branchLabel);
    r.children = std::move(children);
    return r;
}

namespace {

struct Matcher {
    const ParsedLocation &parsed;
    const QVariant &extra;

    RouteState stateFor(qsizetype consumed, const QHash<QString, QString> &params) const
    {
        RouteState s;
        s.location = parsed.location;
        s.path = parsed.path;
        // For "/orders/7/edit" with 2 segments consumed this gives "/orders/7"; with 0 it gives
        // "/". The request's letter case and encoding are kept.
        s.matchedLocation = QLatin1Char('/') + parsed.segments.mid(0, consumed).join(QLatin1Char('/'));
        s.pathParameters = params;
        s.query = parsed.query;
        s.extra = extra;
        return s;
    }

    // Tries `route` at segment `at`; on success fills `out` with the chain from this entry down.
    bool tryRoute(const Route &route, qsizetype at, QHash<QString, QString> params, std::vector<MatchStep> &out) const
    {
        // A shell consumes no segments, so its children start at the same `at`. It matches only
        // through a child, never by itself.
        if (route.kind == Route::Kind::Shell) {
            for (const Route &child : route.children) {
                std::vector<MatchStep> chain;
                if (tryRoute(child, at, params, chain)) {
                    out.push_back({&route, stateFor(at, params)});
                    out.insert(out.end(), chain.begin(), chain.end());
                    return true;
                }
            }
            return false;
        }

        // Slashes at both ends are dropped, so "/orders" and "orders" compare alike here. The
        // pattern "/" has no segments and can be the parent of any path.
        QString pattern = route.pattern;
        while (pattern.startsWith(QLatin1Char('/')))
            pattern.remove(0, 1);
        while (pattern.endsWith(QLatin1Char('/')))
            pattern.chop(1);
        const QStringList patternSegments = pattern.isEmpty() ? QStringList() : pattern.split(QLatin1Char('/'));
        // Also keeps the segment lookup below within bounds.
        if (at + patternSegments.size() > parsed.segments.size())
            return false;
        for (qsizetype i = 0; i < patternSegments.size(); ++i) {
            const QString &want = patternSegments.at(i);
            const QString &have = parsed.segments.at(at + i);
            if (want.startsWith(QLatin1Char(':'))) {
                if (have.isEmpty())
                    return false;
                // Decoded only after the path was split, so "a%2Fb" stays one segment and gives
                // "a/b". `params` is a copy, so a failed attempt leaves no parameters for the
                // siblings.
                params.insert(want.mid(1), decodeSegment(have));
            } else if (want.compare(have, Qt::CaseInsensitive) != 0) {
                return false;
            }
        }
        const qsizetype next = at + patternSegments.size();
        // With the path used up this entry serves it, and its children are not tried, not even one
        // with an empty pattern.
        if (next == parsed.segments.size()) {
            out.push_back({&route, stateFor(next, params)});
            return true;
        }
        for (const Route &child : route.children) {
            std::vector<MatchStep> chain;
            if (tryRoute(child, next, params, chain)) {
                out.push_back({&route, stateFor(next, params)});
                out.insert(out.end(), chain.begin(), chain.end());
                return true;
            }
        }
        return false;
    }
};

} // namespace

// The steps point to entries inside `table`, which must stay alive and unchanged while the result
// is in use.
std::vector<MatchStep> matchLocation(const std::vector<Route> &table, const QString &location, const QVariant &extra)
{
    const ParsedLocation parsed = ParsedLocation::parse(location);
    if (!parsed.path.startsWith(QLatin1Char('/')))
        return {};
    Matcher matcher{parsed, extra};
    for (const Route &route : table) {
        // Shell entries have no pattern and pass this check; a top-level page whose pattern lacks
        // the leading "/" is skipped.
        if (route.kind == Route::Kind::Page && !route.pattern.startsWith(QLatin1Char('/')))
            continue;
        std::vector<MatchStep> chain;
        if (matcher.tryRoute(route, 0, {}, chain)) {
            // Every step carries all parameters of the whole match, as the leaf sees them.
            const auto &all = chain.back().state.pathParameters;
            // Only missing names are added, so a parent keeps its own value when a child reuses
            // the name, and the last step, which `all` refers to, is not modified during the
            // iteration.
            for (MatchStep &step : chain)
                for (auto it = all.cbegin(); it != all.cend(); ++it)
                    if (!step.state.pathParameters.contains(it.key()))
                        step.state.pathParameters.insert(it.key(), it.value());
            return chain;
        }
    }
    return {};
}

} // namespace verta::router
