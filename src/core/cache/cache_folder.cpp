/*
 * Keeps two row lists and one document of values in JSON files, with a copy in memory that callers
 * read and change. A single-threaded pool runs the reads begun by preload() and the writes queued
 * by changes, in the order they were queued; a first use with no read queued waits for that queue
 * and reads the file itself. CachedList uses a generation number to ignore results that a later
 * change overtook, while CachedDocument guards its values with a mutex. CacheFolder ties the three
 * files together, shares one object per path and moves old preference entries into them.
 */
#include "core/cache/cache_folder.h"

#include "core/cache/directus_list_cache.h"
#include "core/cache/profile_snapshot_cache.h"
#include "core/core_logging.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <exception>

namespace verta::cache {

namespace {

const QString kRowsKey = QStringLiteral("rows");
const QString kWrittenAtKey = QStringLiteral("written_at_ms");

QString writeFailedMessage()
{
    return QStringLiteral("Не удалось сохранить данные на устройстве");
}

// One thread writes every file, so that the writes of two changes land in the order of the changes.
QThreadPool &writer()
{
    // The pool is made once and not deleted, so nothing waits for it at exit by itself;
    // waitForWrites() does that. The expiry of -1 keeps its thread from ending when idle.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Counts the jobs queued or running on the writer thread, the reads of preload() included.
std::atomic<int> &pendingWrites()
{
    static std::atomic<int> count{0};
    return count;
}

// Runs `work` on the writer thread.
void onWriter(std::function<void()> work)
{
    // Raised before the job is queued, so that awaitEarlierWrites() cannot miss a job that has
    // been handed over but has not started.
    ++pendingWrites();
    writer().start([work = std::move(work)] {
        work();
        --pendingWrites();
    });
}

// A file read at its first use must hold what the writes begun before it left there.
void awaitEarlierWrites()
{
    // Must not be reached from a job on the writer thread: that job counts as pending itself, and
    // the wait for the pool would not end.
    if (pendingWrites() > 0)
        writer().waitForDone();
}

// Writes the bytes in place of the file (atomically); false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile needs an existing folder; mkpath() also succeeds when it is there already. The
    // bytes go to a temporary file that commit() renames over the target, so a failure leaves the
    // old file whole. commit() also returns false after an earlier write error, which covers the
    // unchecked write().
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    return out.commit();
}

std::optional<QByteArray> readFile(const QString &path)
{
    // A file that is missing or cannot be opened gives nullopt, an empty one gives empty bytes;
    // the readers below treat both as nothing stored and log no warning.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

// Joins texts instead of building a QJsonDocument, so rows already encoded are not parsed again:
// the rows [{"id":1}] with the time 5 become {"written_at_ms":5,"rows":[{"id":1}]}. The rows text
// goes in as it is and has to be a JSON array for readListFile() to accept the file.
QByteArray listFileText(const QByteArray &rowsArray, std::optional<qint64> writtenAtMs)
{
    QByteArray text = "{";
    if (writtenAtMs)
        text += "\"" + kWrittenAtKey.toLatin1() + "\":" + QByteArray::number(*writtenAtMs) + ",";
    text += "\"" + kRowsKey.toLatin1() + "\":" + rowsArray + "}";
    return text;
}

} // namespace

// ---- CachedList ------------------------------------------------------------------------------------

CachedList::CachedList(QString filePath) : m_path(std::move(filePath)) {}

namespace {

// The rows of a list's file, decoded (on the writer thread, or where a use came before it).
std::shared_ptr<const CachedList::State> readListFile(const QString &path)
{
    auto read = std::make_shared<CachedList::State>();
    if (const std::optional<QByteArray> bytes = readFile(path); bytes && !bytes->isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
        const QJsonValue rows = doc.object().value(kRowsKey);
        // A failed parse or a top level that is no object gives an empty object here, so its rows
        // value is undefined and fails the array test too.
        if (error.error != QJsonParseError::NoError || !rows.isArray()) {
            // Unreadable: an empty cache, so the caller goes to the network; the next change
            // replaces the file.
            qCWarning(lcCache).noquote() << QStringLiteral("unreadable file ignored: ") + path;
        } else {
            // uniqueIds stays false for rows read from a file, since their ids are not compared
            // here; only replace() sets it.
            read->usable = true;
            const QJsonArray array = rows.toArray();
            read->rows.reserve(array.size());
            for (const QJsonValue &entry : array) {
                if (entry.isObject()) {
                    const QJsonObject row = entry.toObject();
                    read->rows.append(CachedRow{DirectusListCache::rowId(row), row, {}, std::nullopt});
                }
            }
            const QJsonValue at = doc.object().value(kWrittenAtKey);
            if (at.isDouble())
                read->writtenAtMs = at.toInteger();
        }
    }
    return read;
}

} // namespace

// Looks in three places in turn: the state in memory, the result of a preload of the current
// generation, then the file itself. Whatever is found stays in m_state, so later calls return the
// same object until a change or a finished write puts another in its place.
std::shared_ptr<const CachedList::State> CachedList::state()
{
    if (m_state)
        return m_state;
    // A read begun under an older generation, say 0 when the list is now at 1, may show the file
    // as it was before the change and is dropped.
    if (m_preload && m_preloadGeneration == m_generation) {
        m_preload->waitForFinished(); // most often read long before
        m_state = m_preload->result();
        m_preload.reset();
        return m_state;
    }
    m_preload.reset();
    awaitEarlierWrites();
    m_state = readListFile(m_path);
    return m_state;
}

void CachedList::preload()
{
    if (m_state)
        return;
    // QPromise can only be moved, while std::function needs a callable that can be copied, hence
    // the shared pointer. The job captures the path and not the list, so the list may be gone by
    // the time it runs.
    auto promise = std::make_shared<QPromise<std::shared_ptr<const State>>>();
    m_preload = promise->future();
    m_preloadGeneration = m_generation;
    promise->start();
    onWriter([promise, path = m_path] {
        promise->addResult(readListFile(path));
        promise->finish();
    });
}

// The new state is in place before the write is queued, so state() returns these rows at once,
// whatever becomes of the file. uniqueIds is set without a check: the caller must pass rows whose
// ids differ.
QCoro::Task<void> CachedList::replace(QList<CachedRow> rows, std::optional<qint64> writtenAtMs)
{
    auto next = std::make_shared<State>();
    next->usable = true;
    next->uniqueIds = true;
    next->rows = std::move(rows);
    next->writtenAtMs = writtenAtMs;
    m_state = next;
    // Two quick calls carry the generations 1 and 2, and only the write with 2 may later update
    // m_state. The task starts running at once, so its job is queued before this returns.
    // shared_from_this() needs the list to be owned by a shared_ptr.
    return write(shared_from_this(), next, ++m_generation);
}

// What the writer thread gives back: each row's JSON text, or the failure.
struct ListWritten {
    QList<QByteArray> texts;
    bool failed = false;
};

// Static, with the list passed as a shared_ptr: the coroutine keeps that parameter, so the list
// stays alive across the co_await even when its owner lets go of it.
QCoro::Task<void> CachedList::write(std::shared_ptr<CachedList> self, std::shared_ptr<State> next, quint64 generation)
{
    auto promise = std::make_shared<QPromise<ListWritten>>();
    QFuture<ListWritten> future = promise->future();
    promise->start();
    onWriter([promise, path = self->m_path, rows = next->rows, at = next->writtenAtMs] {
        ListWritten out;
        out.texts.reserve(rows.size());
        // Two bytes for the brackets, then each text and a comma: texts of 10 and 20 bytes reserve
        // 2 + 11 + 21 = 34, one more than the 33 used, so the array is not reallocated while it
        // grows.
        qsizetype size = 2;
        for (const CachedRow &row : rows) {
            // A row that already has its text is not encoded again. Code that changes a row's json
            // must therefore clear its text, or the old text goes to the file.
            out.texts.append(row.text.isEmpty() ? QJsonDocument(row.json).toJson(QJsonDocument::Compact) : row.text);
            size += out.texts.last().size() + 1;
        }
        QByteArray array;
        array.reserve(size);
        array.append('[');
        for (qsizetype i = 0; i < out.texts.size(); ++i) {
            if (i)
                array.append(',');
            array.append(out.texts.at(i));
        }
        array.append(']');
        out.failed = !writeFile(path, listFileText(array, at));
        promise->addResult(std::move(out));
        promise->finish();
    });
    const ListWritten written = co_await future;

    // Back on the list's thread. A later change has its own write to see to. A failed write keeps
    // the list in memory as it was set: a reader after it (even one that runs before this, when
    // the writer was quicker than the caller) gets what arrived, not the older file.
    if (self->m_generation == generation && !written.failed) {
        // Readers may still hold the state that state() gave them, so the texts go into a copy
        // that replaces it. The writer kept the order of the rows, so the text at i belongs to row
        // i.
        auto done = std::make_shared<State>(*next);
        for (qsizetype i = 0; i < done->rows.size(); ++i)
            done->rows[i].text = written.texts.at(i);
        self->m_state = done;
    }
    // The copy on the device is a convenience: what arrived is shown all the same.
    if (written.failed)
        qCWarning(lcCache).noquote() << writeFailedMessage()
                                            + QStringLiteral(", the list is kept only "
                                                             "in memory: ")
                                            + self->m_path;
}

void CachedList::adopt(const QString &arrayText, std::optional<qint64> writtenAtMs)
{
    // Unlike replace(), this writes on the calling thread. Writes queued before must finish first,
    // or one of them could land on top of the adopted file.
    awaitEarlierWrites();
    // A write() still waiting to resume holds the old generation and will leave m_state alone.
    ++m_generation;
    // preload() does nothing while a state is in memory, so the state has to go before that call.
    m_state.reset();
    if (!writeFile(m_path, listFileText(arrayText.toUtf8(), writtenAtMs)))
        qCWarning(lcCache).noquote() << QStringLiteral("the stored list was dropped, its file cannot be written: ")
                                            + m_path;
    preload();
}

// ---- CachedDocument ----------------------------------------------------------------------------------

namespace {

// The stored values with the object keys' texts decoded.
CachedDocument::Values decodedValues(QJsonObject plain, const QStringList &objectKeys)
{
    CachedDocument::Values values;
    for (const QString &key : objectKeys) {
        const QJsonValue text = plain.value(key);
        if (!text.isString())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
        // A key ends up in one of the two maps, not both. The text {"a":1} becomes an object and
        // leaves plain; the text [1] or a broken one stays in plain, where getObject() reports it
        // as unreadable.
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            values.objects.insert(key, doc.object());
            plain.remove(key);
        }
    }
    values.plain = std::move(plain);
    return values;
}

CachedDocument::Values readDocumentFile(const QString &path, const QStringList &objectKeys)
{
    QJsonObject read;
    if (const std::optional<QByteArray> bytes = readFile(path); bytes && !bytes->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
        if (doc.isObject())
            read = doc.object();
        else
            qCWarning(lcCache).noquote() << QStringLiteral("unreadable file ignored: ") + path;
    }
    return decodedValues(std::move(read), objectKeys);
}

// The file's text of the values (on the writer thread).
QByteArray documentText(const CachedDocument::Values &values)
{
    QJsonObject all = values.plain;
    // The reverse of decodedValues(): an object {"a":1} is stored as a JSON string holding that
    // text, not as a nested object. Objects are inserted last and would win over a plain value of
    // the same key.
    for (auto it = values.objects.cbegin(); it != values.objects.cend(); ++it)
        all.insert(it.key(), QString::fromUtf8(QJsonDocument(it.value()).toJson(QJsonDocument::Compact)));
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace

CachedDocument::CachedDocument(QString filePath, QStringList objectKeys)
    : m_path(std::move(filePath)), m_objectKeys(std::move(objectKeys))
{
}

// The caller must hold m_mutex, which is not recursive and so is not locked here. The reference
// points into m_values and is good only until the lock is released or write() replaces the values.
const CachedDocument::Values &CachedDocument::values() const
{
    if (!m_values) {
        if (m_preload) {
            // This waits with the mutex held, so a job on the writer thread must not lock it; the
            // jobs work on captured copies instead.
            m_preload->waitForFinished();
            m_values = m_preload->result();
            m_preload.reset();
        } else {
            awaitEarlierWrites();
            m_values = readDocumentFile(m_path, m_objectKeys);
        }
    }
    return *m_values;
}

void CachedDocument::preload()
{
    const QMutexLocker lock(&m_mutex);
    // No generation number is needed as in CachedList: each setter calls values() first and so
    // takes a pending read before laying its change over it.
    if (m_values || m_preload)
        return;
    auto promise = std::make_shared<QPromise<Values>>();
    m_preload = promise->future();
    promise->start();
    onWriter([promise, path = m_path, keys = m_objectKeys] {
        promise->addResult(readDocumentFile(path, keys));
        promise->finish();
    });
}

std::optional<QString> CachedDocument::getString(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    const Values &all = values();
    if (const auto it = all.objects.constFind(key); it != all.objects.cend())
        return QString::fromUtf8(QJsonDocument(*it).toJson(QJsonDocument::Compact)); // as the file holds it
    const QJsonValue v = all.plain.value(key);
    // A number or a bool under the key gives nullopt, not its text.
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<qint64> CachedDocument::getInt(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    const QJsonValue v = values().plain.value(key);
    return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}

std::optional<bool> CachedDocument::getBool(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    const QJsonValue v = values().plain.value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<QJsonObject> CachedDocument::getObject(const QString &key, bool *unreadable) const
{
    const QMutexLocker lock(&m_mutex);
    const Values &v = values();
    if (unreadable)
        *unreadable = false;
    if (const auto it = v.objects.constFind(key); it != v.objects.cend())
        return *it;
    // A missing key, an empty text and a value that is no string all convert to an empty string
    // here and count as nothing stored; only a non-empty text that did not decode sets the flag.
    if (unreadable)
        *unreadable = !v.plain.value(key).toString().isEmpty();
    return std::nullopt;
}

void CachedDocument::setString(const QString &key, const QString &value)
{
    setPlain(key, value);
}

void CachedDocument::setInt(const QString &key, qint64 value)
{
    setPlain(key, value);
}

void CachedDocument::setBool(const QString &key, bool value)
{
    setPlain(key, value);
}

void CachedDocument::setPlain(const QString &key, const QJsonValue &value)
{
    const QMutexLocker lock(&m_mutex);
    Values next = values();
    // Without this an object held under the key would hide the new value from getString() and
    // overwrite it in documentText().
    next.objects.remove(key);
    next.plain.insert(key, value);
    write(std::move(next));
}

// The key has to be one of m_objectKeys: decodedValues() decodes only those, so under another key
// the object would come back from the file as plain text.
void CachedDocument::setObject(const QString &key, QJsonObject value)
{
    const QMutexLocker lock(&m_mutex);
    Values next = values();
    next.plain.remove(key);
    next.objects.insert(key, std::move(value));
    write(std::move(next));
}

void CachedDocument::remove(const QString &key)
{
    const QMutexLocker lock(&m_mutex);
    Values next = values();
    next.plain.remove(key);
    next.objects.remove(key);
    write(std::move(next));
}

// With the mutex held.
void CachedDocument::write(Values next)
{
    // Callers hold the mutex from reading the old values until the job is queued, so changes from
    // several threads reach the file in the order they were made. The job gets the complete set of
    // values, as the whole file is rewritten each time.
    m_values = next;
    onWriter([path = m_path, next = std::move(next)] {
        if (!writeFile(path, documentText(next)))
            qCWarning(lcCache).noquote() << writeFailedMessage() + QStringLiteral(": ") + path;
    });
}

void CachedDocument::adopt(const QJsonObject &adopted)
{
    const QMutexLocker lock(&m_mutex);
    // The earlier version's texts are decoded by the writer, after it has written them.
    m_values.reset();
    auto promise = std::make_shared<QPromise<Values>>();
    m_preload = promise->future();
    promise->start();
    onWriter([promise, path = m_path, keys = m_objectKeys, adopted] {
        if (!writeFile(path, QJsonDocument(adopted).toJson(QJsonDocument::Compact)))
            qCWarning(lcCache).noquote() << QStringLiteral(
                "the stored profile snapshot was dropped, its file cannot be written");
        // Decoded from the captured values and not from the file, so the first use gets them even
        // when the write failed. values() finds them through m_preload because m_values was reset
        // above.
        promise->addResult(decodedValues(adopted, keys));
        promise->finish();
    });
}

// ---- CacheFolder -------------------------------------------------------------------------------------

CacheFolder::CacheFolder(QString folder)
    : m_path(std::move(folder)), m_news(std::make_shared<CachedList>(m_path + QStringLiteral("/news.json"))),
      m_events(std::make_shared<CachedList>(m_path + QStringLiteral("/events.json"))),
      m_profile(std::make_shared<CachedDocument>(m_path + QStringLiteral("/profile_snapshot.json"),
                                                 QStringList{ProfileSnapshotCache::kJsonKey}))
{
    // The files are read and decoded off the window's thread while the application starts.
    m_news->preload();
    // Each file has a future of its own, so a first use of the news waits for that read only and
    // not for the two queued after it.
    m_events->preload();
    m_profile->preload();
}

// The environment variable counts only for the installation's own preference file, and a blank one
// counts as unset. For other stores /tmp/t/a.b.json gives /tmp/t/a.b-cache, since only the last
// suffix is cut; the installation's store also ends there when no cache location is known.
QString CacheFolder::folderFor(const QString &preferencesPath)
{
    const QString fromEnv = qEnvironmentVariable("VERTA_CACHE_DIR");
    const QFileInfo prefs(preferencesPath);
    const QString installation = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!installation.isEmpty()
        && prefs.absoluteFilePath() == QFileInfo(installation, QStringLiteral("preferences.json")).absoluteFilePath()) {
        if (!fromEnv.trimmed().isEmpty())
            return fromEnv;
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty())
            return cache + QStringLiteral("/offline");
    }
    return prefs.absolutePath() + QLatin1Char('/') + prefs.completeBaseName() + QStringLiteral("-cache");
}

std::shared_ptr<CacheFolder> CacheFolder::of(prefs::PreferenceStore &store)
{
    static QMutex mutex;
    // Weak pointers let a folder go with its last user; the next call then makes a new one, which
    // reads the files again.
    static QHash<QString, std::weak_ptr<CacheFolder>> folders;
    const QString path = folderFor(store.filePath());
    std::shared_ptr<CacheFolder> folder;
    {
        // The lookup and the insertion share one lock, so two callers cannot make two objects for
        // the same folder. An unknown path yields an empty weak_ptr, which locks to null just like
        // an expired one.
        const QMutexLocker lock(&mutex);
        folder = folders.value(path).lock();
        if (!folder) {
            folder = std::make_shared<CacheFolder>(path);
            folders.insert(path, folder);
        }
    }
    // Runs at each call, not only when the folder is made, and returns early once the store has
    // none of the old keys.
    folder->adoptFrom(store);
    return folder;
}

void CacheFolder::adoptFrom(prefs::PreferenceStore &store)
{
    // A key that is absent leaves the list's file untouched. An empty atKey means the list has no
    // write time.
    const auto moveList = [&store](const QString &key, CachedList &list, const QString &atKey) {
        if (!store.containsKey(key))
            return;
        const std::optional<qint64> at = atKey.isEmpty() ? std::nullopt : store.getInt(atKey);
        list.adopt(store.getString(key).value_or(QString()), at);
        qCInfo(lcCache).noquote() << QStringLiteral("moved out of the preference file: ") + key;
    };
    const QString events = DirectusListCache::kEventsKey;
    const QString eventsAt = DirectusListCache::kEventsAtMsKey;
    const QString snapshot = ProfileSnapshotCache::kJsonKey;
    const QString snapshotAt = ProfileSnapshotCache::kAtMsKey;
    // The time keys count on their own as well: an events time without events is not moved
    // anywhere, but it is still removed below.
    const bool anything = store.containsKey(DirectusListCache::kNewsKey) || store.containsKey(events)
                          || store.containsKey(eventsAt) || store.containsKey(snapshot)
                          || store.containsKey(snapshotAt);
    if (!anything)
        return;
    moveList(DirectusListCache::kNewsKey, *m_news, QString());
    moveList(events, *m_events, eventsAt);
    if (store.containsKey(snapshot) || store.containsKey(snapshotAt)) {
        // Holds only the entries that were found. adopt() replaces the whole document, so a value
        // the file held before does not survive the move.
        QJsonObject values;
        if (std::optional<QString> text = store.getString(snapshot)) {
            // The identity-document fields an earlier version kept never reach the new file.
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
            if (error.error == QJsonParseError::NoError && doc.isObject()) {
                // The text is encoded again only when a field was really taken out; otherwise it
                // moves unchanged, and so does a text that is no JSON object.
                QJsonObject row = doc.object();
                bool stripped = false;
                for (const QString &key : ProfileSnapshotCache::identityDocumentKeys()) {
                    stripped = stripped || row.contains(key);
                    row.remove(key);
                }
                if (stripped) {
                    *text = QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
                    qCInfo(lcCache).noquote()
                        << QStringLiteral("identity-document fields removed from the profile snapshot");
                }
            }
            values.insert(snapshot, *text);
        }
        if (const auto at = store.getInt(snapshotAt))
            values.insert(snapshotAt, *at);
        m_profile->adopt(values);
        qCInfo(lcCache).noquote() << QStringLiteral("moved out of the preference file: ") + snapshot;
    }
    // Removal comes last, after the values were handed to the caches. A failure here is only
    // logged, so of() still returns a usable folder.
    try {
        for (const QString &key : {DirectusListCache::kNewsKey, events, eventsAt, snapshot, snapshotAt}) {
            if (store.containsKey(key))
                store.remove(key);
        }
    } catch (const std::exception &e) {
        qCWarning(lcCache).noquote() << QStringLiteral("old entries left in the preference file: ") + errorText(e);
    }
}

void CacheFolder::waitForWrites()
{
    // Waits for queued reads too. It settles the files only: the part of CachedList::write() after
    // its co_await runs later, on the list's thread.
    writer().waitForDone();
}

} // namespace verta::cache
