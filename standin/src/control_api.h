#pragma once

#include "standin_types.h"

#include <QJsonObject>
#include <QStringList>

namespace standin {

class StandinServer;

// The control API under "/__standin" for tests and tools that run the stand-in in another
// process. Its requests are neither recorded nor subject to faults.
//
//   GET    /__standin/health                        {"ok": true}
//   GET    /__standin/requests[?method=&path=]      {"requests": [recorded request, ...]}
//   DELETE /__standin/requests                      forget them
//   GET    /__standin/faults                        {"faults": [...]}
//   POST   /__standin/faults                        add one fault (object) or several (list);
//                                                   answers {"ids": [...]}
//   DELETE /__standin/faults[/<id>]                 clear all, or one
//   POST   /__standin/reset                         faults, requests and data back to the start
//   POST   /__standin/clock                         {"advance_seconds": n}: the clock that tokens
//                                                   and codes are judged by moves on
//   GET    /__standin/directus/collections/<name>   the rows
//   PUT    /__standin/directus/collections/<name>   replace the rows (a JSON list)
//
// A fault object: {"method": "GET", "path": "/directus/items/events", "status": 503,
// "body": "...", "delay_ms": 200, "hang": true, "malformed_json": true,
// "stall_after_headers": true, "drip_ms": 100, "drip_pieces": 5, "times": 1}; every key optional.
class ControlApi {
public:
    static Answer handle(StandinServer &server, const IncomingRequest &request, const QStringList &segments);

    static QJsonObject toJson(const RecordedRequest &request);
    static QJsonObject toJson(const Fault &fault);
    static Fault faultFromJson(const QJsonObject &object);
};

} // namespace standin
