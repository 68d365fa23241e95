#include "livekit_core.h"

#include "platform/errors/errors.h"
#include "platform/log/log.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace verta::mediaroom {

namespace {

std::atomic<LiveKitCore *> g_receiver{nullptr};

QString corePath()
{
    const QByteArray fromEnv = qgetenv("VERTA_LIVEKIT_CORE");
    return fromEnv.isEmpty() ? QStringLiteral(VERTA_LIVEKIT_CORE_PATH) : QString::fromLocal8Bit(fromEnv);
}

#ifdef Q_OS_WIN
void *openLibrary(const QString &path, bool, QString *why)
{
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t *>(path.utf16()));
    if (!module && why)
        *why = QStringLiteral("cannot load %1 (error %2)").arg(path).arg(GetLastError());
    return module;
}
void *symbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void *openLibrary(const QString &path, bool global, QString *why)
{
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!library && why)
        *why = QString::fromLocal8Bit(dlerror());
    return library;
}
void *symbol(void *library, const char *name)
{
    return dlsym(library, name);
}
#endif

} // namespace

std::shared_ptr<LiveKitCore> LiveKitCore::load(QString *why)
{
    static std::shared_ptr<LiveKitCore> loaded;
    static QString failure;
    if (loaded || !failure.isEmpty()) {
        if (!loaded && why)
            *why = failure;
        return loaded;
    }
    auto fail = [&](const QString &reason) -> std::shared_ptr<LiveKitCore> {
        failure = reason;
        if (why)
            *why = reason;
        log::line(QStringLiteral("[media_room] LiveKit core unavailable: ") + reason);
        return nullptr;
    };
    const QString path = corePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(QStringLiteral("the LiveKit core is not installed (%1)")
                        .arg(path.isEmpty() ? QStringLiteral("no path") : path));
    QString reason;
    const QString stubs = QStringLiteral(VERTA_NAPI_STUB_PATH);
    if (!stubs.isEmpty() && !openLibrary(stubs, true, &reason))
        return fail(reason);
    void *library = openLibrary(path, false, &reason);
    if (!library)
        return fail(reason);
    using InitFn = void (*)(void (*)(const std::uint8_t *, std::size_t), bool, const char *, const char *);
    auto init = reinterpret_cast<InitFn>(symbol(library, "livekit_ffi_initialize"));
    auto request = reinterpret_cast<RequestFn>(symbol(library, "livekit_ffi_request"));
    auto drop = reinterpret_cast<DropFn>(symbol(library, "livekit_ffi_drop_handle"));
    if (!init || !request || !drop)
        return fail(QStringLiteral("%1 lacks the core's C interface").arg(path));
    // Never deleted: the core may call back until the process ends.
    auto *core = new LiveKitCore;
    core->m_request = request;
    core->m_drop = drop;
    g_receiver.store(core);
    init(&LiveKitCore::onCoreEvent, true, "cpp", "0.12.73");
    loaded = std::shared_ptr<LiveKitCore>(core, [](LiveKitCore *) {});
    return loaded;
}

void LiveKitCore::onCoreEvent(const std::uint8_t *data, std::size_t size)
{
    LiveKitCore *core = g_receiver.load();
    if (!core)
        return;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QMetaObject::invokeMethod(
        core, [core, bytes] { core->dispatch(bytes); }, Qt::QueuedConnection);
}

void LiveKitCore::dispatch(const QByteArray &bytes)
{
    lkcore::FfiEvent event;
    if (!event.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        log::line(QStringLiteral("[media_room] unreadable event from the LiveKit core"));
        return;
    }
    std::uint64_t asyncId = 0;
    switch (event.message_case()) {
    case lkcore::FfiEvent::kConnect: asyncId = event.connect().async_id(); break;
    case lkcore::FfiEvent::kDisconnect: asyncId = event.disconnect().async_id(); break;
    case lkcore::FfiEvent::kPublishTrack: asyncId = event.publish_track().async_id(); break;
    case lkcore::FfiEvent::kUnpublishTrack: asyncId = event.unpublish_track().async_id(); break;
    case lkcore::FfiEvent::kCaptureAudioFrame:
        asyncId = event.capture_audio_frame().async_id();
        if (!event.capture_audio_frame().error().empty()) {
            static int reported = 0;
            if (reported++ < 3)
                log::line(QStringLiteral("[media_room] a sound frame was not sent: ")
                          + QString::fromStdString(event.capture_audio_frame().error()));
        }
        break;
    case lkcore::FfiEvent::kLogs: {
        // Errors and warnings; VERTA_MEDIA_CORE_LOG=<level> (2 info, 3 debug, 4 trace) shows more.
        static const int shown = qEnvironmentVariableIsSet("VERTA_MEDIA_CORE_LOG")
                                     ? qEnvironmentVariableIntValue("VERTA_MEDIA_CORE_LOG")
                                     : 1;
        for (const auto &record : event.logs().records())
            if (record.level() <= shown)
                log::line(QStringLiteral("[media_room] core %1 %2: %3")
                              .arg(record.level())
                              .arg(QString::fromStdString(record.target()), QString::fromStdString(record.message())));
        return;
    }
    case lkcore::FfiEvent::kPanic:
        log::line(QStringLiteral("[media_room] core panic: ") + QString::fromStdString(event.panic().message()));
        return;
    default: Q_EMIT this->event(event); return;
    }
    if (m_expected.erase(asyncId)) {
        m_arrived[asyncId] = event;
        Q_EMIT callbackArrived(asyncId);
    }
}

lkcore::FfiResponse LiveKitCore::request(const lkcore::FfiRequest &request)
{
    const std::string bytes = request.SerializeAsString();
    const std::uint8_t *answer = nullptr;
    std::size_t answerSize = 0;
    const std::uint64_t handle =
        m_request(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), &answer, &answerSize);
    lkcore::FfiResponse response;
    if (handle == 0)
        throw TransportError(TransportError::Kind::Unknown, QStringLiteral("the LiveKit core refused a request"));
    const bool ok = response.ParseFromArray(answer, int(answerSize));
    m_drop(handle);
    if (!ok)
        throw TransportError(TransportError::Kind::Unknown, QStringLiteral("unreadable answer from the LiveKit core"));
    return response;
}

std::uint64_t LiveKitCore::expectCallback()
{
    const std::uint64_t id = m_nextAsyncId++;
    m_expected.insert(id);
    return id;
}

QCoro::Task<lkcore::FfiEvent> LiveKitCore::awaitCallback(std::uint64_t asyncId, int timeoutMs)
{
    QPointer<LiveKitCore> self(this);
    QDeadlineTimer deadline(timeoutMs);
    while (self && !m_arrived.count(asyncId)) {
        const auto remaining = deadline.remainingTime();
        if (remaining <= 0)
            break;
        co_await qCoro(this, &LiveKitCore::callbackArrived, std::chrono::milliseconds(remaining));
    }
    auto found = m_arrived.find(asyncId);
    if (found == m_arrived.end()) {
        m_expected.erase(asyncId);
        throw TransportError(TransportError::Kind::ReceiveTimeout,
                             QStringLiteral("the media room did not answer (timed out)"));
    }
    lkcore::FfiEvent event = std::move(found->second);
    m_arrived.erase(found);
    co_return event;
}

void LiveKitCore::dropHandle(std::uint64_t handle)
{
    if (handle)
        m_drop(handle);
}

} // namespace verta::mediaroom
