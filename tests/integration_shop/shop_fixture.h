#pragma once

// Demo members and their stand-in tokens, and a fault helper, for the shop and feedback tests.

#include "stand_in_tokens.h"
#include "standin_server.h"

#include <QString>
#include <chrono>

namespace verta::testing {

inline const QString kShopAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"); // admin
inline const QString kShopMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kShopDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");

inline QString memberToken(const QString &userId)
{
    return standin::issueAccessToken(userId, QString(), std::chrono::seconds(3600));
}

// The next request below `pathPrefix` (of `method`, empty: any) is answered with `status` and
// `body` (or hangs, or has its JSON cut off).
inline void scriptAnswer(standin::StandinServer &server, const QString &pathPrefix, int status,
                         std::optional<QByteArray> body, bool hang = false, bool malformed = false,
                         const QByteArray &method = {})
{
    standin::Fault f;
    f.method = method;
    f.pathPrefix = pathPrefix;
    f.status = status;
    f.body = std::move(body);
    f.hang = hang;
    f.malformedJson = malformed;
    f.times = 1;
    server.setFault(f);
}

} // namespace verta::testing
