/*
 * Loads the core's shared object after checking it, then exchanges protobuf messages with it
 * through C functions. request sends a message and parses the immediate answer; for asynchronous
 * work the caller takes an id from expectCallback, puts it into the request, sends that and then
 * awaits awaitCallback. Events enter at onCoreEvent on a thread of the core and are queued to the
 * object's own thread, where dispatch stores them for a waiter or emits them. The maps of
 * expected, arrived and awaited callbacks have no lock, so they may be used on that thread alone.
 */
#include "livekit_core.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace verta::mediaroom {

namespace {

// The core's callback carries no user pointer, so onCoreEvent finds the object here. Atomic,
// because load writes it on one thread and the core's threads read it.
std::atomic<LiveKitCore *> g_receiver{nullptr};

// Where the core is looked for: the program's library folder relative to the running executable
// (VERTA_MEDIA_LIBRARY_DIR below the prefix, i.e. "../lib/verta" from "bin/verta"; beside the
// executable on Windows), then beside the executable; when neither holds it, the file the
// VERTA_LIVEKIT_CORE environment variable names (a development copy elsewhere, the tests' copy).
QString corePath()
{
    const QString name = QStringLiteral(VERTA_LIVEKIT_CORE_NAME);
    const QString libraryDir = QStringLiteral(VERTA_MEDIA_LIBRARY_DIR);
    QStringList candidates;
    // Without an application object the executable's folder is not known (never the working one).
    if (QCoreApplication::instance()) {
        const QDir exeDir(QCoreApplication::applicationDirPath());
        if (libraryDir != QLatin1String("."))
            candidates << QDir::cleanPath(
                exeDir.filePath(QStringLiteral("../") + libraryDir + QLatin1Char('/') + name));
        candidates << exeDir.filePath(name);
    }
    for (const QString &candidate : std::as_const(candidates))
        if (QFileInfo::exists(candidate))
            return candidate;
    const QString fromEnv = qEnvironmentVariable("VERTA_LIVEKIT_CORE");
    // Returned without a test for existence; load makes that test and names this path when the
    // file is missing.
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Nothing was found: the first candidate gives load a path for its message. Without candidates
    // the result is empty.
    return candidates.value(0);
}

// Why the file at `path` is not the pinned core (empty when it is): it cannot be read, or its
// SHA-256 differs from the one this program was built against.
QString checkCore(const QString &path)
{
    const QByteArray pinned = QByteArrayLiteral(VERTA_LIVEKIT_CORE_SHA256);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    // With an empty digest there is nothing to compare, and being able to open the file is enough.
    if (pinned.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    // toHex writes lower-case digits and the comparison is exact, so the pinned digest must be in
    // lower case too.
    const QByteArray digest = hash.result().toHex();
    if (digest != pinned)
        return QStringLiteral("%1 is damaged or of another version (SHA-256 %2, expected %3)")
            .arg(path, QString::fromLatin1(digest), QString::fromLatin1(pinned));
    return {};
}

#ifdef Q_OS_WIN
// The unnamed flag is the symbol visibility that dlopen takes; LoadLibraryW has no counterpart for
// it.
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
    // RTLD_NOW makes an unresolved function fail here, with a reason from dlerror, instead of at
    // its first call. RTLD_GLOBAL offers the library's symbols to those loaded after it.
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

// Tries once per process and keeps the outcome, good or bad, in two statics: after a failure later
// calls repeat the same reason, and a core installed meanwhile is found only after a restart. The
// statics' contents have no lock, so calls belong on one thread, and that thread's event loop is
// the one that delivers the events.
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
        qCInfo(lcMediaRoom).noquote() << QStringLiteral("LiveKit core unavailable: ") + reason;
        return nullptr;
    };
    const QString path = corePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(QStringLiteral("the LiveKit core is not installed (%1)")
                        .arg(path.isEmpty() ? QStringLiteral("no path") : path));
    if (const QString damaged = checkCore(path); !damaged.isEmpty())
        return fail(damaged);
    QString reason;
    // The stand-ins for Node's symbols lie beside the core; else where the program's run path
    // leads (its library folder).
    const QString stubName = QStringLiteral(VERTA_NAPI_STUB_NAME);
    // Has to be opened before the core and with global visibility, or the core's references to
    // these symbols would stay unresolved and its own loading would fail.
    if (!stubName.isEmpty()) {
        const QString beside = QFileInfo(path).dir().filePath(stubName);
        if (!openLibrary(QFileInfo::exists(beside) ? beside : stubName, true, &reason))
            return fail(reason);
    }
    void *library = openLibrary(path, false, &reason);
    if (!library)
        return fail(reason);
    using InitFn = void (*)(void (*)(const std::uint8_t *, std::size_t), bool, const char *, const char *);
    // The casts state the C signatures, and nothing checks them at run time; a null pointer only
    // tells that the library does not export the name.
    auto init = reinterpret_cast<InitFn>(symbol(library, "livekit_ffi_initialize"));
    auto request = reinterpret_cast<RequestFn>(symbol(library, "livekit_ffi_request"));
    auto drop = reinterpret_cast<DropFn>(symbol(library, "livekit_ffi_drop_handle"));
    if (!init || !request || !drop)
        return fail(QStringLiteral("%1 lacks the core's C interface").arg(path));
    // Never deleted: the core may call back until the process ends.
    auto *core = new LiveKitCore;
    core->m_request = request;
    core->m_drop = drop;
    // Stored before init, because the core may call back as soon as it is started, and onCoreEvent
    // drops what comes while this is null.
    g_receiver.store(core);
    init(&LiveKitCore::onCoreEvent, true, "cpp", VERTA_LIVEKIT_CORE_VERSION);
    // The empty deleter keeps the object alive even when the static pointer is destroyed at exit.
    loaded = std::shared_ptr<LiveKitCore>(core, [](LiveKitCore *) {});
    return loaded;
}

void LiveKitCore::onCoreEvent(const std::uint8_t *data, std::size_t size)
{
    LiveKitCore *core = g_receiver.load();
    if (!core)
        return;
    // A deep copy: the queued call runs after this function has returned, when the core's buffer
    // may be gone.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QMetaObject::invokeMethod(
        core, [core, bytes] { core->dispatch(bytes); }, Qt::QueuedConnection);
}

void LiveKitCore::dispatch(const QByteArray &bytes)
{
    lkcore::FfiEvent event;
    if (!event.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        qCWarning(lcMediaRoom).noquote() << QStringLiteral("unreadable event from the LiveKit core");
        return;
    }
    std::uint64_t asyncId = 0;
    // Events that answer an asynchronous request leave the switch with their id; logs, panics and
    // the rest return inside it. A new kind of awaited request needs a case here, otherwise its
    // callback goes out through event() and the wait ends in a time-out.
    switch (event.message_case()) {
    case lkcore::FfiEvent::kConnect: asyncId = event.connect().async_id(); break;
    case lkcore::FfiEvent::kDisconnect: asyncId = event.disconnect().async_id(); break;
    case lkcore::FfiEvent::kPublishTrack: asyncId = event.publish_track().async_id(); break;
    case lkcore::FfiEvent::kUnpublishTrack: asyncId = event.unpublish_track().async_id(); break;
    case lkcore::FfiEvent::kGetStats: asyncId = event.get_stats().async_id(); break;
    case lkcore::FfiEvent::kGetSessionStats: asyncId = event.get_session_stats().async_id(); break;
    case lkcore::FfiEvent::kCaptureAudioFrame:
        asyncId = event.capture_audio_frame().async_id();
        if (!event.capture_audio_frame().error().empty()) {
            // Counted over the whole process: after three warnings further errors go unreported,
            // though the callback still reaches its waiter.
            static int reported = 0;
            if (reported++ < 3)
                qCWarning(lcMediaRoom).noquote() << QStringLiteral("a sound frame was not sent: ")
                                                        + QString::fromStdString(event.capture_audio_frame().error());
        }
        break;
    case lkcore::FfiEvent::kLogs: {
        // Errors and warnings; VERTA_MEDIA_CORE_LOG=<level> (2 info, 3 debug, 4 trace) shows more.
        static const int shown = qEnvironmentVariableIsSet("VERTA_MEDIA_CORE_LOG")
                                     ? qEnvironmentVariableIntValue("VERTA_MEDIA_CORE_LOG")
                                     : 1;
        for (const auto &record : event.logs().records())
            if (record.level() <= shown)
                qCInfo(lcMediaRoom).noquote()
                    << QStringLiteral("core %1 %2: %3")
                           .arg(record.level())
                           .arg(QString::fromStdString(record.target()), QString::fromStdString(record.message()));
        return;
    }
    case lkcore::FfiEvent::kPanic:
        qCWarning(lcMediaRoom).noquote() << QStringLiteral("core panic: ")
                                                + QString::fromStdString(event.panic().message());
        return;
    default: Q_EMIT this->event(event); return;
    }
    // erase gives 1 only for an id from expectCallback that is still wanted. Ids from nextAsyncId,
    // and callbacks later than their time-out, give 0 and are dropped. The event is stored before
    // wake, since the resumed coroutine looks for it at once.
    if (m_expected.erase(asyncId)) {
        m_arrived[asyncId] = event;
        wake(asyncId);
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
    // Parsed before m_drop, as the answer's bytes are held under the handle; the result is judged
    // afterwards, so that the handle is released on failure too.
    const bool ok = response.ParseFromArray(answer, int(answerSize));
    m_drop(handle);
    if (!ok)
        throw TransportError(TransportError::Kind::Unknown, QStringLiteral("unreadable answer from the LiveKit core"));
    return response;
}

std::uint64_t LiveKitCore::expectCallback()
{
    // Take the id before sending the request, because the callback of an unregistered id is
    // discarded. The counter is shared with nextAsyncId, which keeps the two kinds of id apart.
    const std::uint64_t id = m_nextAsyncId++;
    m_expected.insert(id);
    return id;
}

QCoro::Task<lkcore::FfiEvent> LiveKitCore::awaitCallback(std::uint64_t asyncId, int timeoutMs)
{
    // Each wait is woken by its own callback alone. (A wait on a signal of every callback, with a
    // time-out, was resumed by a queued emission after it had ended once two requests were
    // awaited at once, and crashed.)
    struct Arrival {
        LiveKitCore *core;
        std::uint64_t id;
        int timeoutMs;
        // A callback that came before the co_await is taken without suspending, and no timer is
        // made.
        bool await_ready() const noexcept { return core->m_arrived.count(id) > 0; }
        void await_suspend(std::coroutine_handle<> coroutine)
        {
            auto timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            // Time-out and callback both go through wake; whichever comes first removes the entry,
            // and the other finds nothing to resume.
            QObject::connect(timer.get(), &QTimer::timeout, core, [core = core, id = id] { core->wake(id); });
            timer->start(std::max(0, timeoutMs));
            // There is one place per id: a second wait on the same id would replace the first
            // coroutine, which would then never resume.
            core->m_waiting[id] = {coroutine, std::move(timer)};
        }
        void await_resume() const noexcept {}
    };
    co_await Arrival{this, asyncId, timeoutMs};
    auto found = m_arrived.find(asyncId);
    // No stored event means that the timer did the waking. Forgetting the id lets dispatch discard
    // a late callback instead of leaving it in m_arrived.
    if (found == m_arrived.end()) {
        m_expected.erase(asyncId);
        throw TransportError(TransportError::Kind::ReceiveTimeout,
                             QStringLiteral("the media room did not answer (timed out)"));
    }
    lkcore::FfiEvent event = std::move(found->second);
    m_arrived.erase(found);
    co_return event;
}

void LiveKitCore::wake(std::uint64_t asyncId)
{
    const auto found = m_waiting.find(asyncId);
    if (found == m_waiting.end())
        return;
    const std::coroutine_handle<> coroutine = found->second.coroutine;
    // The timer may be the one emitting now.
    found->second.timeout->stop();
    // deleteLater puts the deletion off until the timer's own signal has returned.
    found->second.timeout.release()->deleteLater();
    // The entry goes before the coroutine resumes, because the resumed code may begin another wait
    // and change the map.
    m_waiting.erase(found);
    coroutine.resume();
}

void LiveKitCore::dropHandle(std::uint64_t handle)
{
    // Zero stands for no handle, as in request, and is not passed to the core.
    if (handle)
        m_drop(handle);
}

} // namespace verta::mediaroom
