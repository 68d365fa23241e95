#pragma once

#include "livekit_core.pb.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace verta::mediaroom {

// The LiveKit client core, loaded once per process from its prebuilt shared object and driven
// through its protobuf requests. load() finds the core relative to the running executable (the
// program's library folder, then beside it; the VERTA_LIVEKIT_CORE environment variable for a
// development copy elsewhere), checks it against the SHA-256 it was built against, first loads the
// stand-ins for the Node symbols the Linux binary references (beside the core), and starts it; it
// answers nullptr with the reason, naming the file, when any of that fails (a missing, unreadable or
// damaged core is never loaded). The core calls back on its own threads: every event is decoded on the thread that loaded
// the core and re-emitted there by event(). request() answers synchronously; an asynchronous request
// carries an id from expectCallback() and awaitCallback() waits for its callback (a time-out throws
// verta::TransportError); any number of callbacks may be awaited at once. The C interface allows one initialisation per process, so the loaded
// core stays until the process ends.
class LiveKitCore : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<LiveKitCore> load(QString *why);

    lkcore::FfiResponse request(const lkcore::FfiRequest &request);
    // A fresh id for a request's request_async_id; the callback with that id is kept for
    // awaitCallback().
    std::uint64_t expectCallback();
    // A fresh id whose callback is dropped unseen (fire-and-forget requests).
    std::uint64_t nextAsyncId() { return m_nextAsyncId++; }
    QCoro::Task<lkcore::FfiEvent> awaitCallback(std::uint64_t asyncId, int timeoutMs);
    void dropHandle(std::uint64_t handle);

Q_SIGNALS:
    void event(const verta::lkcore::FfiEvent &event);

private:
    LiveKitCore() = default;
    void dispatch(const QByteArray &bytes);
    // Resumes the coroutine awaiting the callback `asyncId` (it has come, or its time is up).
    void wake(std::uint64_t asyncId);
    static void onCoreEvent(const std::uint8_t *data, std::size_t size);

    using RequestFn = std::uint64_t (*)(const std::uint8_t *, std::size_t, const std::uint8_t **, std::size_t *);
    using DropFn = bool (*)(std::uint64_t);
    RequestFn m_request = nullptr;
    DropFn m_drop = nullptr;
    std::uint64_t m_nextAsyncId = 1;
    std::set<std::uint64_t> m_expected;
    std::map<std::uint64_t, lkcore::FfiEvent> m_arrived;
    // Who awaits which callback, each with the timer of its time-out.
    struct Waiting {
        std::coroutine_handle<> coroutine;
        std::unique_ptr<QTimer> timeout;
    };
    std::map<std::uint64_t, Waiting> m_waiting;
};

} // namespace verta::mediaroom
