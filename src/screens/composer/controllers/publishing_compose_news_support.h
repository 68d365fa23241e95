#pragma once

#include "platform/async/async_utils.h"

#include <QJsonValue>
#include <QString>
#include <optional>

// What the news composer's files share: the time its messages stay, and the reading of the
// stored item's values.
namespace verta::presentation::compose_news {

inline constexpr int kMessageMs = 4000;

// A stored value as text: numbers without a needless fraction, booleans as "true"/"false".
QString textOf(const QJsonValue &v);

std::optional<qint64> parseInteger(const QString &text);

// Runs the state's coroutine `method`, dropped when the state goes first.
template<typename Self, typename Method>
void runIfAlive(Self *self, Method method)
{
    async::fireAndForgetOn(self, method);
}

} // namespace verta::presentation::compose_news
