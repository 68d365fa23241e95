/*
 * Answers two fixed read-only probes and turns every other request into a JSON 404. It keeps no
 * state and looks at no key or token, and since handle() always returns an Answer, no request
 * leaves it unanswered.
 */
#include "supabase_gateway_module.h"

#include <QJsonArray>
#include <QJsonObject>

namespace standin {

std::optional<Answer> SupabaseGatewayModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    const bool read = request.method == "GET" || request.method == "HEAD";
    // The whole list has to match, so "auth/v1/health/x" falls through to the 404, as does a POST
    // to the health path.
    if (read && segments == QStringList{QStringLiteral("auth"), QStringLiteral("v1"), QStringLiteral("health")}) {
        return Answer::json(QJsonObject{{QStringLiteral("version"), QStringLiteral("standin")},
                                        {QStringLiteral("name"), QStringLiteral("auth")},
                                        {QStringLiteral("description"), QStringLiteral("Stand-in sign-in service")}});
    }
    if (read && segments == QStringList{QStringLiteral("rest"), QStringLiteral("v1")}) {
        return Answer::json(
            QJsonObject{{QStringLiteral("swagger"), QStringLiteral("2.0")},
                        {QStringLiteral("info"), QJsonObject{{QStringLiteral("title"), QStringLiteral("standin REST")},
                                                             {QStringLiteral("version"), QStringLiteral("1")}}},
                        {QStringLiteral("paths"), QJsonObject{}}});
    }
    // The message carries the full decoded path, mount included, for example "No such endpoint:
    // /supabase/foo".
    return Answer::json(
        QJsonObject{{QStringLiteral("code"), 404},
                    {QStringLiteral("error_code"), QStringLiteral("not_found")},
                    {QStringLiteral("msg"), QStringLiteral("No such endpoint: ") + request.decodedPath()}},
        404);
}

} // namespace standin
