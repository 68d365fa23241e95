/*
 * Wraps QtKeychain's signal-based jobs as coroutines that read, write and remove entries. Each
 * operation configures a job with makeJob, starts it with startJob and waits on a JobAwaiter until
 * the finished signal resumes it, then checks the job's error and returns or throws through fail.
 * The job's owner and its JobDone state live in the operation's coroutine frame, so they stay
 * valid across the wait.
 */
#include "platform/securestorage/secure_store.h"

#include "platform/log/platform_logging.h"

#include <QTimer>
#include <coroutine>
#include <qt6keychain/keychain.h>

namespace verta::securestorage {

namespace {

SecureStorageError::Kind kindOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecureStorageError::Kind::NoBackend;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return SecureStorageError::Kind::AccessDenied;
    default: return SecureStorageError::Kind::Other;
    }
}

// Resumes the coroutine that awaits a job once the job has finished. The awaiter only points at
// this state: g++ 12 copies awaiter objects, so they must not own what the signal writes to.
struct JobDone {
    // Covers a job that finishes inside start(), before the operation awaits: await_ready then
    // returns true and the coroutine does not suspend with nobody left to resume it.
    bool done = false;
    std::coroutine_handle<> handle;
};
struct JobAwaiter {
    JobDone *state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { state->handle = h; }
    void await_resume() const noexcept {}
};
// Connects before starting: QtKeychain may report from within start().
void startJob(QKeychain::Job *job, JobDone *state, const KeychainSecureStore::JobObserver &observe)
{
    if (observe)
        observe(*job);
    QObject::connect(job, &QKeychain::Job::finished, job, [state] {
        state->done = true;
        // The handle is taken out before resuming, because the resumed operation may run to its
        // end and destroy this state with its frame.
        if (auto h = std::exchange(state->handle, {}))
            h.resume();
    });
    job->start();
}

// Every job of this store: never the plaintext fallback, deleted by us once read.
template<class Job>
Job *makeJob(const QString &service, const QString &key)
{
    auto *job = new Job(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Deletion is deferred because the operation is usually resumed from inside the job's finished
// signal: a direct delete at the end of the operation would destroy the job while it is still
// emitting.
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
using JobPtr = std::unique_ptr<QKeychain::Job, JobDeleter>;

// Logs the key and the storage's own message, then throws with the same message as detail. The
// exception takes its text from the job before unwinding lets the job's owner go.
[[noreturn]] void fail(const char *operation, const QString &key, const QKeychain::Job &job)
{
    qCWarning(lcSecureStorage).noquote()
        << QStringLiteral("%1 of \"%2\" failed: %3").arg(QLatin1String(operation), key, job.errorString());
    throw SecureStorageError(kindOf(job.error()), job.errorString());
}

} // namespace

SecureStorageError::SecureStorageError(Kind kind, QString detail)
    : AppException(QStringLiteral("Не удалось обратиться к защищённому хранилищу")), m_kind(kind),
      m_detail(std::move(detail))
{
}

QString SecureStorageError::text() const
{
    return m_detail.isEmpty() ? message() : message() + QStringLiteral(": ") + m_detail;
}

const state::Provider<std::shared_ptr<SecureStore>> secureStoreProvider{
    QStringLiteral("secureStoreProvider"),
    [](state::Ref) -> std::shared_ptr<SecureStore> { return std::make_shared<KeychainSecureStore>(); }};

KeychainSecureStore::KeychainSecureStore(QString service, JobObserver observer)
    : m_service(std::move(service)), m_observer(std::move(observer))
{
}

// The key is taken by value, so the coroutine frame has its own copy when fail names it after the
// wait.
QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    const JobPtr owner(job);
    JobDone done;
    startJob(job, &done, m_observer);
    JobAwaiter awaiter{&done};
    co_await awaiter;
    // A missing entry is an ordinary answer here, so it is tested before the general error check,
    // which would throw.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", key, *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    const JobPtr owner(job);
    // The value must be set before startJob, since the job may do its work within start().
    job->setTextData(value);
    JobDone done;
    startJob(job, &done, m_observer);
    JobAwaiter awaiter{&done};
    co_await awaiter;
    if (job->error() != QKeychain::NoError)
        fail("write", key, *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    const JobPtr owner(job);
    JobDone done;
    startJob(job, &done, m_observer);
    JobAwaiter awaiter{&done};
    co_await awaiter;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("removal", key, *job);
}

} // namespace verta::securestorage
