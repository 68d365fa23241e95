#include "core/cache/directus_list_cache.h"

#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <exception>

namespace verta::cache {

const QString DirectusListCache::kNewsKey = QStringLiteral("directus_list_cache_news_v2");
const QString DirectusListCache::kEventsKey = QStringLiteral("directus_list_cache_events_v2");
const QString DirectusListCache::kEventsAtMsKey = QStringLiteral("directus_list_cache_events_at_ms");

DirectusListCache::DirectusListCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock)
    : m_store(std::move(store)), m_clock(clock ? std::move(clock) : systemClock())
{
}

std::optional<QList<QJsonObject>> DirectusListCache::loadNewsJson() const
{
    return load(kNewsKey);
}

std::optional<QList<QJsonObject>> DirectusListCache::loadEventsJson() const
{
    return load(kEventsKey);
}

// One cached row with what a merge needs again: its id, its JSON text and (for news) its time.
struct DirectusListCache::Row {
    QString id;
    QJsonObject json;
    QByteArray text;              // empty until encoded
    std::optional<qint64> timeMs; // news only, once needed
};

// The rows of one stored text.
struct DirectusListCache::Decoded {
    bool usable = false;    // false: the text was not a JSON array
    bool uniqueIds = false; // every row has an id of its own (rows a merge made)
    QList<Row> rows;
};

// What the writer thread gives back: the stored text and each row's JSON text, or the failure.
struct DirectusListCache::Written {
    QString stored;
    QList<QByteArray> texts;
    std::exception_ptr error;
};

namespace {

using StoreKey = QPair<const prefs::PreferenceStore *, QString>;

// The rows known for one entry, and the stored text they stand for: the text they were decoded
// from or written as, or, while a merge is being written, the text that merge was made on.
struct MemoEntry {
    std::weak_ptr<prefs::PreferenceStore> store;
    QString basis;
    std::shared_ptr<const void> decoded;
    quint64 generation = 0;
};

QMutex &memoMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<StoreKey, MemoEntry> &memo()
{
    static QHash<StoreKey, MemoEntry> entries;
    return entries;
}

quint64 nextGeneration()
{
    static quint64 generation = 0;
    return ++generation;
}

// The same stored text: the store hands out its own string, so an unchanged entry shares the
// buffer of the text we know (which the memo keeps alive, so the address cannot be reused).
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// The rows with their ids made unique, as an insertion-ordered map by id would keep them: a later
// row of an id takes the place of the first one, a row without id is dropped. `positions`, when
// given, receives each id's index.
template<typename Row>
QList<Row> uniqueById(QList<Row> rows, QHash<QString, qsizetype> *positions)
{
    QHash<QString, qsizetype> own;
    QHash<QString, qsizetype> &at = positions ? *positions : own;
    at.reserve(rows.size());
    QList<Row> out;
    out.reserve(rows.size());
    for (Row &row : rows) {
        if (row.id.isEmpty())
            continue;
        if (const auto it = at.constFind(row.id); it != at.cend()) {
            out[*it] = std::move(row);
        } else {
            at.insert(row.id, out.size());
            out.append(std::move(row));
        }
    }
    return out;
}

// One thread writes every list, so that the writes of two merges land in the order of the merges.
QThreadPool &writer()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

std::shared_ptr<const DirectusListCache::Decoded> DirectusListCache::decoded(const QString &key,
                                                                             QString *storedOut) const
{
    const QString stored = m_store->getString(key).value_or(QString());
    if (storedOut)
        *storedOut = stored;
    const StoreKey memoKey(m_store.get(), key);
    const QMutexLocker lock(&memoMutex());
    const auto it = memo().constFind(memoKey);
    if (it != memo().cend() && it->store.lock() == m_store && sameText(it->basis, stored))
        return std::static_pointer_cast<const Decoded>(it->decoded);
    if (stored.isEmpty())
        return nullptr;
    auto fresh = std::make_shared<Decoded>();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Unreadable: treated as an empty cache, so the caller goes to the network; the next
        // merge replaces the entry.
        log::line(QStringLiteral("[cache] unreadable entry ignored: ") + key);
    } else {
        fresh->usable = true;
        const QJsonArray array = doc.array();
        fresh->rows.reserve(array.size());
        for (const QJsonValue &entry : array) {
            if (entry.isObject()) {
                const QJsonObject row = entry.toObject();
                fresh->rows.append(Row{rowId(row), row, {}, std::nullopt});
            }
        }
    }
    memo().insert(memoKey, MemoEntry{m_store, stored, fresh, nextGeneration()});
    return fresh;
}

std::optional<QList<QJsonObject>> DirectusListCache::load(const QString &key) const
{
    const auto rows = decoded(key);
    if (!rows || !rows->usable)
        return std::nullopt;
    QList<QJsonObject> out;
    out.reserve(rows->rows.size());
    for (const Row &row : rows->rows)
        out.append(row.json);
    return out;
}

QString DirectusListCache::rowId(const QJsonObject &row)
{
    return utils::jsonValueText(row.value(QLatin1String("id")));
}

QCoro::Task<void> DirectusListCache::runMerge(std::shared_ptr<prefs::PreferenceStore> store, QString key,
                                              QList<QJsonObject> fresh, RowTime newestFirstBy,
                                              std::optional<qint64> atMs)
{
    // In memory, at once: the merged rows take the place of what they were made from.
    QList<Row> freshRows;
    freshRows.reserve(fresh.size());
    for (const QJsonObject &row : fresh)
        freshRows.append(Row{rowId(row), row, {}, std::nullopt});
    QHash<QString, qsizetype> freshPositions;
    freshRows = uniqueById(std::move(freshRows), &freshPositions);

    // The cached rows in their places, those of a fresh id replaced; then the new ids.
    QList<Row> rows;
    QString basis;
    if (const auto known = DirectusListCache(store).decoded(key, &basis); known && known->usable) {
        const QList<Row> cached = known->uniqueIds ? known->rows : uniqueById(known->rows, nullptr);
        QList<bool> placed(freshRows.size(), false);
        rows.reserve(cached.size() + freshRows.size());
        for (const Row &row : cached) {
            const auto it = freshPositions.constFind(row.id);
            if (it == freshPositions.cend()) {
                rows.append(row);
            } else {
                rows.append(freshRows.at(*it));
                placed[*it] = true;
            }
        }
        for (qsizetype i = 0; i < freshRows.size(); ++i) {
            if (!placed.at(i))
                rows.append(std::move(freshRows[i]));
        }
    } else {
        rows = std::move(freshRows);
    }
    if (newestFirstBy) {
        for (Row &row : rows) {
            if (!row.timeMs)
                row.timeMs = newestFirstBy(row.json);
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return *a.timeMs > *b.timeMs; });
    }
    auto merged = std::make_shared<Decoded>();
    merged->usable = true;
    merged->uniqueIds = true;
    merged->rows = rows;
    const StoreKey memoKey(store.get(), key);
    const quint64 generation = nextGeneration();
    {
        const QMutexLocker lock(&memoMutex());
        memo().insert(memoKey, MemoEntry{store, basis, merged, generation});
    }

    // On the writer thread: the list's text, then the store.
    auto promise = std::make_shared<QPromise<Written>>();
    QFuture<Written> future = promise->future();
    promise->start();
    writer().start([promise, store, key, rows, atMs] {
        Written out;
        QByteArray text;
        out.texts.reserve(rows.size());
        for (const Row &row : rows)
            out.texts.append(row.text.isEmpty() ? QJsonDocument(row.json).toJson(QJsonDocument::Compact) : row.text);
        qsizetype size = 2;
        for (const QByteArray &row : std::as_const(out.texts))
            size += row.size() + 1;
        text.reserve(size);
        text.append('[');
        for (qsizetype i = 0; i < out.texts.size(); ++i) {
            if (i)
                text.append(',');
            text.append(out.texts.at(i));
        }
        text.append(']');
        out.stored = QString::fromUtf8(text);
        try {
            store->setString(key, out.stored);
            if (atMs)
                store->setInt(kEventsAtMsKey, *atMs);
        } catch (...) {
            out.error = std::current_exception();
        }
        promise->addResult(std::move(out));
        promise->finish();
    });
    const Written written = co_await future;

    // Back on the caller's thread: the memo learns the written text.
    {
        const QMutexLocker lock(&memoMutex());
        const auto it = memo().find(memoKey);
        const bool ours = it != memo().end() && it->generation == generation;
        if (written.error) {
            // What the store holds is the truth again (unless a later merge, made on top of
            // these rows, is still to be written).
            if (ours)
                memo().erase(it);
        } else if (ours) {
            auto done = std::make_shared<Decoded>();
            done->usable = true;
            done->uniqueIds = true;
            done->rows = rows;
            for (qsizetype i = 0; i < done->rows.size(); ++i)
                done->rows[i].text = written.texts.at(i);
            it->basis = written.stored;
            it->decoded = done;
        } else if (it != memo().end() && sameText(it->basis, basis)) {
            // A later merge was made on top of ours: it now stands on the text we wrote.
            it->basis = written.stored;
        }
    }
    if (written.error)
        std::rethrow_exception(written.error);
}

QCoro::Task<void> DirectusListCache::mergeNewsJson(QList<QJsonObject> rows, RowTime newsTime)
{
    return runMerge(m_store, kNewsKey, std::move(rows), newsTime, std::nullopt);
}

QCoro::Task<void> DirectusListCache::mergeEventsJson(QList<QJsonObject> rows)
{
    return runMerge(m_store, kEventsKey, std::move(rows), nullptr, m_clock().toMSecsSinceEpoch());
}

void DirectusListCache::waitForPendingWrites()
{
    writer().waitForDone();
}

std::optional<QDateTime> DirectusListCache::eventsCachedAt() const
{
    const std::optional<qint64> ms = m_store->getInt(kEventsAtMsKey);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace verta::cache
