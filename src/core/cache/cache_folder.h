#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::cache {

// One cached row: its id, the JSON object as received, its JSON text once encoded, and (news)
// its time, once needed.
struct CachedRow {
    QString id;
    QJsonObject json;
    QByteArray text;
    std::optional<qint64> timeMs;
};

// One list of rows in a file of its own, read once and then kept in memory. The file is read and
// decoded by the caches' one writer thread (preload(), when the folder is made), so that its first
// use on the window's thread only takes the rows; a use before that read is done waits for it.
// A change is in memory at once; the file is written by the writer thread, in the order of the
// changes. Used on one thread (the window's); the writer only reads what it is given.
class CachedList : public std::enable_shared_from_this<CachedList> {
public:
    struct State {
        bool usable = false;    // false: no file, or one that does not hold a list
        bool uniqueIds = false; // every row has an id of its own (rows this list wrote)
        QList<CachedRow> rows;
        std::optional<qint64> writtenAtMs;
    };

    explicit CachedList(QString filePath);
    const QString &filePath() const { return m_path; }

    std::shared_ptr<const State> state();
    // Has the writer thread read and decode the file, after the writes begun before (the list's
    // next use takes what it read, unless a change came first).
    void preload();
    // Replaces the rows and the write time; the task ends when the file is written. A failed
    // write is logged and fails nothing: the list is read from its file again.
    QCoro::Task<void> replace(QList<CachedRow> rows, std::optional<qint64> writtenAtMs);
    // Puts the stored JSON array text of an earlier version in place of the file (once, at the
    // move out of the preference file); the list is read from the file at its next use.
    void adopt(const QString &arrayText, std::optional<qint64> writtenAtMs);

private:
    static QCoro::Task<void> write(std::shared_ptr<CachedList> self, std::shared_ptr<State> next, quint64 generation);

    QString m_path;
    std::shared_ptr<const State> m_state;
    quint64 m_generation = 0;
    // The writer's read of the file, begun at `m_preloadGeneration`.
    std::optional<QFuture<std::shared_ptr<const State>>> m_preload;
    quint64 m_preloadGeneration = 0;
};

// A small JSON object of values in a file of its own (the profile snapshot), read once and
// kept in memory; each change is in memory at once and written by the writer thread. A failed
// write is logged, and the values written before stay on disk. A value may be a JSON object kept
// in the file as its JSON text (`objectKeys`): the writer thread makes that text and decodes it
// with the file (preload()), so the window's thread never handles the text of a large object.
class CachedDocument {
public:
    explicit CachedDocument(QString filePath, QStringList objectKeys = {});

    // An object key's value as its JSON text.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    // The object stored under one of the object keys as its JSON text; none when nothing is
    // stored there. `unreadable` (when given) tells whether a text is stored that is no object.
    std::optional<QJsonObject> getObject(const QString &key, bool *unreadable = nullptr) const;
    // Stores `value` under one of the object keys; its text is made by the writer thread.
    void setObject(const QString &key, QJsonObject value);
    // Takes the values from an earlier version's store in place of the file's (once).
    void adopt(const QJsonObject &values);
    // Has the writer thread read and decode the file (see CachedList::preload()).
    void preload();

    // What the file holds, decoded: the plain values, and the object keys' objects (a text that
    // is no object stays a plain value).
    struct Values {
        QJsonObject plain;
        QHash<QString, QJsonObject> objects;
    };

private:
    const Values &values() const;
    // A plain value in place of whatever the key held.
    void setPlain(const QString &key, const QJsonValue &value);
    void write(Values next);

    QString m_path;
    QStringList m_objectKeys;
    mutable QMutex m_mutex;
    mutable std::optional<Values> m_values;
    mutable std::optional<QFuture<Values>> m_preload;
};

// The offline copies of one installation, each in a file of its own in one folder, apart from the
// preference file (so a preference write stays small): the news and events lists and the profile
// snapshot. The installation's preference store keeps them in the application's cache location
// (VERTA_CACHE_DIR when set); any other store (a test's, one named by VERTA_PREFS_FILE) in a
// folder beside its file ("<name>-cache"). One folder object per folder in the process.
//
// The copies an earlier version kept in the preference file move into their files when a cache
// is first made over that store, and leave the preference file.
class CacheFolder {
public:
    // The folder of `store`'s caches, made at its first use; the store's old entries moved out.
    static std::shared_ptr<CacheFolder> of(prefs::PreferenceStore &store);
    static QString folderFor(const QString &preferencesPath);

    // A folder object of its own (tests: what a later run reads from the files).
    explicit CacheFolder(QString folder);

    const QString &path() const { return m_path; }
    CachedList &news() const { return *m_news; }
    CachedList &events() const { return *m_events; }
    CachedDocument &profile() const { return *m_profile; }

    // Blocks until every write begun so far is done (at the end of the process).
    static void waitForWrites();

private:
    void adoptFrom(prefs::PreferenceStore &store);

    QString m_path;
    std::shared_ptr<CachedList> m_news;
    std::shared_ptr<CachedList> m_events;
    std::shared_ptr<CachedDocument> m_profile;
};

} // namespace verta::cache
