#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace verta::prefs {

// The device's key-value preference store: string, bool, integer, double and string-list values
// by key, kept in one JSON file per installation. A second process (the background entry) may
// share the file: every read notices a change on disk, every write takes in what changed on disk,
// applies and replaces the file atomically under a lock file. A missing file reads as empty; each
// write also leaves a copy of the file beside it ("<file>.last-good"), from which a corrupted file
// is read (logged which was used), empty only when that copy is unreadable too.
// A change is recognised by the file's identity on disk (file number, size, times): every write
// replaces the file with a new one, so no rewrite can leave that identity as it was. The file is
// only read and parsed again when it changed, and values are held in their own types, so reading
// a large text hands out the stored string itself (shared, not copied). A large text is escaped
// for the file once, not again at every write of another key.
//
// Writes are the store's own thread's work: a write checks on the caller's thread that the file's
// folder can take the file (else it throws, as before), then hands the change to the store's
// writer thread and returns; reads see it at once. The writer puts changes on disk in the order
// they were made, several that came while it was writing in one file write. A write that fails
// there is logged and reported by flush() and by the next write, which is then made on the
// caller's thread (so it throws when the file still cannot be written); its changes stay pending,
// not lost. flush() and the destructor wait until every change is on disk. Stores of one process
// over the same file keep one order: each waits for the others' pending changes before it reads
// or writes. One store may be used from several threads: writes take their turn, and a read waits
// only for the state, not for a write's file.
class PreferenceStore {
public:
    explicit PreferenceStore(QString filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    const QString &filePath() const { return m_path; }

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList keys() const;

    // Writes throw verta::AppException when the file cannot be written (see above: the folder is
    // checked at once; a failure of the writer thread is thrown by the next write).
    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // Waits until every change made so far is on disk; throws verta::AppException when the writer
    // could not write them (they stay pending for the next write).
    void flush();
    // Waits until every store of this process has its changes on disk (or its writer failed; a
    // failure is logged). The process calls it before it ends.
    static void waitForWrites();

    // The file of this installation's store: the one named by VERTA_PREFS_FILE when set, else
    // "preferences.json" in the application's configuration folder.
    static QString defaultFilePath();

    // One stored value; a JSON value of another shape (written by another version) is kept as
    // it was read, so that it survives writes of other keys.
    using Value = std::variant<QString, bool, double, QStringList, QJsonValue>;
    using Values = QMap<QString, Value>;

private:
    // What identifies one version of the file on disk without reading it; two equal stamps are
    // the same file with the same content. A missing file has the stamp of no file.
    struct FileStamp {
        bool exists = false;
        qint64 size = 0;
        quint64 volume = 0, file = 0;     // the file system's number of the file
        qint64 modified = 0, changed = 0; // in the platform's own units
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);

    // A change not yet on disk, numbered in the order of the writes.
    struct Pending {
        std::optional<Value> value; // none: removed
        quint64 serial = 0;
    };
    using PendingChanges = QMap<QString, Pending>;

    std::optional<Value> value(const QString &key) const;
    void write(const QString &key, std::optional<Value> value);
    // Throws when the file's folder is missing and cannot be made, or cannot take the file.
    void checkWritable() const;
    // Writes the file with every pending change (and, when given, one more change that is only
    // kept once written); throws when it cannot. Takes m_writeMutex.
    void writeFile(const QString *key = nullptr, const std::optional<Value> *extra = nullptr);
    void writerLoop();
    // Waits for the pending changes of the other stores of this process over the same file.
    void waitForOtherStores() const;
    bool waitUntilWritten() const; // false: the writer failed
    void refreshIfChanged() const;
    std::optional<QByteArray> readBytes() const;
    // The file's values; for a file that does not hold a JSON object, those of the last good copy
    // (logged), else none.
    Values parse(const std::optional<QByteArray> &bytes) const;
    static std::optional<Values> parseObject(const QByteArray &bytes);
    // Beside the file: a copy of the last file this store wrote.
    QString lastGoodPath() const;
    // The file's text for the given values: a compact JSON object, keys in order; large texts
    // escaped once (m_escaped).
    QByteArray encode(const Values &values);

    QString m_path;
    QString m_fileKey;                // the file's absolute path: one key for every store of this process over it
    mutable QMutex m_stateMutex;      // the fields below but m_escaped
    QMutex m_writeMutex;              // one file write at a time; guards m_escaped
    mutable QWaitCondition m_changed; // pending changes came, or the writer finished some
    PendingChanges m_pending;         // on top of the file's values in m_values
    quint64 m_serial = 0;
    bool m_writerFailed = false; // the writer's last file write failed; the next write is the caller's
    bool m_stopping = false;
    std::unique_ptr<QThread> m_writer; // started at the first write
    mutable Values m_values;
    mutable std::optional<QByteArray> m_loadedBytes; // the file's content m_values came from
    mutable FileStamp m_loadedStamp;                 // and the stamp it had when read or written
    mutable bool m_loaded = false;
    // Large texts as last escaped for the file, by key; used again while the value is that same
    // string (the same shared buffer).
    struct Escaped {
        QString text;
        QByteArray json;
    };
    QMap<QString, Escaped> m_escaped;
};

} // namespace verta::prefs
