#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"

namespace verta::testing {

// Collects the value a task completes with, without blocking the test.
struct Outcome {
    std::shared_ptr<std::optional<QVariant>> value = std::make_shared<std::optional<QVariant>>();
    bool done() const { return value->has_value(); }
    QVariant result() const { return value->value_or(QVariant()); }
};

inline Outcome watch(QCoro::Task<QVariant> &&task)
{
    Outcome outcome;
    auto slot = outcome.value;
    task.then([slot](QVariant v) { *slot = std::move(v); });
    return outcome;
}

// A compact text of arguments, so that failing comparisons show both sides.
inline QString argsText(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The screen names of a navigator's pages, bottom first (a shell page as "Shell[...branch...]").
inline QString stackText(const router::RouterPageStack *stack)
{
    QStringList parts;
    for (const router::RouterPage *page : stack->pages()) {
        if (page->branch())
            parts << page->screen() + QLatin1Char('[') + stackText(page->branch()) + QLatin1Char(']');
        else
            parts << page->screen();
    }
    return parts.join(QLatin1Char(','));
}

} // namespace verta::testing
