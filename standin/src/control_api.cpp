/*
 * Requests to the control API are dispatched by their first path segment and then by method,
 * turned into calls on the StandinServer or the token clock, and answered as JSON. The conversions
 * between JSON and the server's request and fault types sit beside the dispatcher and keep no
 * state. In the requests, faults and collections branches, a method that is not handled explicitly
 * is answered with the current contents.
 */
#include "control_api.h"

#include "stand_in_tokens.h"

#include "standin_server.h"

#include <QJsonArray>

namespace standin {

namespace {
Answer bad(const QString &message, int status = 400)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), message}}, status);
}
} // namespace

// Headers are given twice. The object has lower-case names for easy lookup and keeps the last
// value of a repeated header; the list keeps the original case, the order and the repeats.
QJsonObject ControlApi::toJson(const RecordedRequest &request)
{
    QJsonObject headers;
    QJsonArray headerList;
    for (const auto &[name, value] : request.headers) {
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        headerList.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
    }
    // Here the first value wins, unlike in the header object: a=1&a=2 gives "1". The raw query
    // still shows both.
    QJsonObject query;
    for (const auto &[key, value] : request.queryItems())
        if (!query.contains(key))
            query.insert(key, value);
    // Decoding as UTF-8 loses bytes that are not valid text, so the base64 form is the one to
    // compare for binary bodies.
    return QJsonObject{
        {QStringLiteral("method"), QString::fromLatin1(request.method)},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("raw_query"), request.rawQuery},
        {QStringLiteral("query"), query},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("header_list"), headerList},
        {QStringLiteral("body"), QString::fromUtf8(request.body)},
        {QStringLiteral("body_base64"), QString::fromLatin1(request.body.toBase64())},
        {QStringLiteral("received_at"), request.receivedAt.toString(Qt::ISODateWithMs)},
    };
}

QJsonObject ControlApi::toJson(const Fault &fault)
{
    QJsonObject o{
        {QStringLiteral("id"), fault.id},
        {QStringLiteral("method"), QString::fromLatin1(fault.method)},
        {QStringLiteral("path"), fault.pathPrefix},
        {QStringLiteral("status"), fault.status},
        {QStringLiteral("delay_ms"), qint64(fault.delay.count())},
        {QStringLiteral("hang"), fault.hang},
        {QStringLiteral("malformed_json"), fault.malformedJson},
        {QStringLiteral("stall_after_headers"), fault.stallAfterHeaders},
        {QStringLiteral("drip_ms"), qint64(fault.dripInterval.count())},
        {QStringLiteral("drip_pieces"), fault.dripPieces},
        {QStringLiteral("times"), fault.times},
    };
    // The key is left out when no body is set, which keeps that case distinct from an empty body.
    if (fault.body)
        o.insert(QStringLiteral("body"), QString::fromUtf8(*fault.body));
    return o;
}

// A key that is missing or has the wrong type falls back to the default given here, for example -1
// for times and 5 for drip_pieces. An id in the input is ignored; setFault's result supplies the
// ids reported to the caller.
Fault ControlApi::faultFromJson(const QJsonObject &o)
{
    Fault f;
    f.method = o.value(QStringLiteral("method")).toString().toUpper().toLatin1();
    f.pathPrefix = o.value(QStringLiteral("path")).toString();
    f.status = o.value(QStringLiteral("status")).toInt(0);
    if (o.contains(QStringLiteral("body"))) {
        const QJsonValue body = o.value(QStringLiteral("body"));
        // A string is taken as the literal bytes to send, so broken JSON can be given this way.
        // Any other value, null included, is serialised as JSON; the body stays unset only if the
        // key is absent.
        f.body = body.isString() ? body.toString().toUtf8() : Answer::json(body).body;
    }
    f.delay = std::chrono::milliseconds(o.value(QStringLiteral("delay_ms")).toInteger(0));
    f.hang = o.value(QStringLiteral("hang")).toBool(false);
    f.malformedJson = o.value(QStringLiteral("malformed_json")).toBool(false);
    f.stallAfterHeaders = o.value(QStringLiteral("stall_after_headers")).toBool(false);
    f.dripInterval = std::chrono::milliseconds(o.value(QStringLiteral("drip_ms")).toInteger(0));
    f.dripPieces = o.value(QStringLiteral("drip_pieces")).toInt(5);
    f.times = o.value(QStringLiteral("times")).toInt(-1);
    return f;
}

Answer ControlApi::handle(StandinServer &server, const IncomingRequest &request, const QStringList &segments)
{
    const QByteArray &method = request.method;
    // value() gives an empty string when there are no segments, where at() would need a length
    // test first.
    const QString first = segments.value(0);

    if (first == QLatin1String("health") || segments.isEmpty())
        return Answer::json(QJsonObject{{QStringLiteral("ok"), true}});

    if (first == QLatin1String("requests") && segments.size() == 1) {
        if (method == "DELETE") {
            server.clearRequests();
            return Answer::empty(204);
        }
        QJsonArray list;
        for (const RecordedRequest &r : server.requests(request.queryValue(QStringLiteral("method")).toLatin1(),
                                                        request.queryValue(QStringLiteral("path"))))
            list.append(toJson(r));
        return Answer::json(QJsonObject{{QStringLiteral("requests"), list}});
    }

    if (first == QLatin1String("faults")) {
        if (method == "DELETE") {
            // With an id just that fault is removed, and an unknown id answers 404. Without one
            // the whole list is cleared.
            if (segments.size() == 2)
                return server.removeFault(segments.at(1)) ? Answer::empty(204)
                                                          : bad(QStringLiteral("no such fault"), 404);
            server.clearFaults();
            return Answer::empty(204);
        }
        if (method == "POST") {
            const QJsonValue body = request.json();
            // A single object is wrapped in a list so that one loop serves both forms; the ids
            // come back in the order the faults were given.
            QJsonArray given;
            if (body.isObject())
                given.append(body);
            else if (body.isArray())
                given = body.toArray();
            else
                return bad(QStringLiteral("expected a fault object or a list of them"));
            QJsonArray ids;
            for (const QJsonValue &v : given)
                ids.append(server.setFault(faultFromJson(v.toObject())));
            return Answer::json(QJsonObject{{QStringLiteral("ids"), ids}}, 201);
        }
        QJsonArray list;
        for (const Fault &f : server.faults())
            list.append(toJson(f));
        return Answer::json(QJsonObject{{QStringLiteral("faults"), list}});
    }

    // Reset and clock accept POST only. Other methods fall through to the 404 at the end.
    if (first == QLatin1String("reset") && method == "POST") {
        server.reset();
        return Answer::empty(204);
    }

    if (first == QLatin1String("clock") && method == "POST") {
        const QJsonValue seconds = request.json().toObject().value(QStringLiteral("advance_seconds"));
        // A body that is not an object, or lacks the key, yields a value that is not a number and
        // is refused here too. Fractions are cut off below, so 1.9 advances the clock by 1 second.
        if (!seconds.isDouble() || seconds.toDouble() < 0)
            return bad(QStringLiteral("expected {\"advance_seconds\": <seconds, at least 0>}"));
        advanceTokenClock(std::chrono::seconds(qint64(seconds.toDouble())));
        return Answer::empty(204);
    }

    // value(1) tolerates a short path, and the size test guarantees that at(2) exists.
    if (first == QLatin1String("directus") && segments.value(1) == QLatin1String("collections")
        && segments.size() == 3) {
        const QString name = segments.at(2);
        if (method == "PUT") {
            const QJsonValue body = request.json();
            // An empty list is valid and leaves the collection without rows; a single object is
            // refused.
            if (!body.isArray())
                return bad(QStringLiteral("expected a JSON list of rows"));
            server.setCollection(name, body.toArray());
            return Answer::empty(204);
        }
        return Answer::json(QJsonObject{{QStringLiteral("data"), server.collection(name)}});
    }

    return bad(QStringLiteral("unknown control path"), 404);
}

} // namespace standin
