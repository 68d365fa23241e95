#pragma once

#include "standin_types.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWebSocket;

namespace standin {

class StandinServer;

// One protocol the stand-in speaks (the content server, the hosted back end's services, the site
// API, ...). A module is mounted under a path ("/directus", "/supabase/auth/v1"); the server hands
// it every request below that path, the deepest mount winning, with the segments after the mount.
// Faults, recording and the writing of answers are the server's; a module only computes answers.
class Module {
public:
    virtual ~Module() = default;

    // Where the module is mounted: "/directus". "/" mounts at the root.
    virtual QString mountPath() const = 0;

    // The answer to a request below the mount; none gives the server's plain 404.
    // `segments` are the decoded path segments after the mount path.
    virtual std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) = 0;

    // Back to the seeded state (the demo data), dropping everything changed since.
    virtual void reset() {}

    // A WebSocket opened below the mount. Return true to keep it (the module then owns it and
    // must delete it); false lets the server close it.
    virtual bool acceptWebSocket(QWebSocket *socket, const QStringList &segments)
    {
        Q_UNUSED(socket);
        Q_UNUSED(segments);
        return false;
    }

    StandinServer *server() const { return m_server; }

private:
    friend class StandinServer;
    StandinServer *m_server = nullptr;
};

} // namespace standin
