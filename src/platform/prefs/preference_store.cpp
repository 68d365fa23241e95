#include "platform/prefs/preference_store.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMultiHash>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace verta::prefs {

namespace {

constexpr auto kWriteFailed = "Не удалось сохранить настройки";

// The stores of this process by file, so that two over one file keep one order. Never destroyed:
// a store may be destroyed during the process's exit.
struct OpenStores {
    QMutex mutex;
    QMultiHash<QString, const PreferenceStore *> byFile;
};
OpenStores &openStores()
{
    static auto *stores = new OpenStores;
    return *stores;
}
} // namespace

PreferenceStore::PreferenceStore(QString filePath)
    : m_path(std::move(filePath)), m_fileKey(QFileInfo(m_path).absoluteFilePath())
{
    {
        OpenStores &stores = openStores();
        const QMutexLocker open(&stores.mutex);
        stores.byFile.insert(m_fileKey, this);
    }
    waitForOtherStores();
    const QMutexLocker state(&m_stateMutex);
    refreshIfChanged();
}

PreferenceStore::~PreferenceStore()
{
    {
        const QMutexLocker state(&m_stateMutex);
        m_stopping = true;
        m_changed.wakeAll();
    }
    if (m_writer)
        m_writer->wait();
    // What the writer could not write gets one more try here; then it is only logged.
    bool pending = false;
    {
        const QMutexLocker state(&m_stateMutex);
        pending = !m_pending.isEmpty();
    }
    if (pending) {
        try {
            writeFile();
        } catch (const AppException &) {
            qCInfo(lcPrefs).noquote() << QStringLiteral("preferences not stored at close: ") + m_path;
            const QMutexLocker state(&m_stateMutex);
            m_writerFailed = true; // no store of this process waits for these any longer
            m_changed.wakeAll();
        }
    }
    OpenStores &stores = openStores();
    const QMutexLocker open(&stores.mutex);
    stores.byFile.remove(m_fileKey, this);
}

std::optional<QByteArray> PreferenceStore::readBytes() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString PreferenceStore::lastGoodPath() const
{
    return m_path + QStringLiteral(".last-good");
}

PreferenceStore::Values PreferenceStore::parse(const std::optional<QByteArray> &bytes) const
{
    if (!bytes)
        return {};
    // An empty file is a spoiled one too: every write puts at least an object in it.
    if (!bytes->trimmed().isEmpty()) {
        if (std::optional<Values> values = parseObject(*bytes))
            return *values;
    }
    // A spoiled file loses no preference that was stored before: the copy of the last file
    // written whole stands in for it until the next write replaces both.
    QFile copy(lastGoodPath());
    if (copy.open(QIODevice::ReadOnly)) {
        if (std::optional<Values> values = parseObject(copy.readAll())) {
            qCWarning(lcPrefs).noquote() << QStringLiteral(
                                                "unreadable preference file, starting from its last good copy: ")
                                                + lastGoodPath();
            return *values;
        }
    }
    qCWarning(lcPrefs).noquote() << QStringLiteral("unreadable preference file and no good copy, starting empty: ")
                                        + m_path;
    return {};
}

std::optional<PreferenceStore::Values> PreferenceStore::parseObject(const QByteArray &bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    Values values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isString()) {
            values.insert(it.key(), v.toString());
        } else if (v.isBool()) {
            values.insert(it.key(), v.toBool());
        } else if (v.isDouble()) {
            values.insert(it.key(), v.toDouble());
        } else if (v.isArray()) {
            const QJsonArray array = v.toArray();
            QStringList list;
            bool allText = true;
            for (const QJsonValue &e : array) {
                if (!e.isString()) {
                    allText = false;
                    break;
                }
                list.append(e.toString());
            }
            if (allText)
                values.insert(it.key(), list);
            else
                values.insert(it.key(), v);
        } else {
            values.insert(it.key(), v);
        }
    }
    return values;
}

PreferenceStore::FileStamp PreferenceStore::stampOf(const QString &path)
{
    FileStamp stamp;
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok)
        return stamp;
    const auto wide = [](DWORD high, DWORD low) { return (quint64(high) << 32) | quint64(low); };
    stamp.exists = true;
    stamp.size = qint64(wide(info.nFileSizeHigh, info.nFileSizeLow));
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.file = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.modified = qint64(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp.changed = qint64(wide(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(st.st_size);
    stamp.volume = quint64(st.st_dev);
    stamp.file = quint64(st.st_ino);
#if defined(Q_OS_DARWIN)
    stamp.modified = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    stamp.changed = qint64(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
#endif
    return stamp;
}

void PreferenceStore::refreshIfChanged() const
{
    // The file's identity decides, not its time and size alone: another process may rewrite the
    // file with the same length within one tick of the file system's clock, but every write puts
    // a new file in place. Stamp first, then read: a replacement in between is seen next time.
    const FileStamp stamp = stampOf(m_path);
    if (m_loaded && stamp == m_loadedStamp)
        return;
    std::optional<QByteArray> bytes = readBytes();
    if (!m_loaded || bytes != m_loadedBytes) {
        m_values = parse(bytes);
        // The changes still on their way to the file stand over what it holds.
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            if (it->value)
                m_values.insert(it.key(), *it->value);
            else
                m_values.remove(it.key());
        }
    }
    m_loadedBytes = std::move(bytes);
    m_loadedStamp = stamp;
    m_loaded = true;
}

std::optional<PreferenceStore::Value> PreferenceStore::value(const QString &key) const
{
    waitForOtherStores();
    const QMutexLocker state(&m_stateMutex);
    refreshIfChanged();
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? std::nullopt : std::optional<Value>(*it);
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const std::optional<Value> v = value(key);
    if (!v || !std::holds_alternative<QString>(*v))
        return std::nullopt;
    return std::get<QString>(*v);
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const std::optional<Value> v = value(key);
    if (!v || !std::holds_alternative<bool>(*v))
        return std::nullopt;
    return std::get<bool>(*v);
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const std::optional<Value> v = value(key);
    if (!v || !std::holds_alternative<double>(*v))
        return std::nullopt;
    const double d = std::get<double>(*v);
    // Outside qint64 the conversion would be undefined; such a value is no integer of ours.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const std::optional<Value> v = value(key);
    if (!v || !std::holds_alternative<double>(*v))
        return std::nullopt;
    return std::get<double>(*v);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const std::optional<Value> v = value(key);
    if (!v || !std::holds_alternative<QStringList>(*v))
        return std::nullopt;
    return std::get<QStringList>(*v);
}

bool PreferenceStore::containsKey(const QString &key) const
{
    waitForOtherStores();
    const QMutexLocker state(&m_stateMutex);
    refreshIfChanged();
    return m_values.contains(key);
}

QStringList PreferenceStore::keys() const
{
    waitForOtherStores();
    const QMutexLocker state(&m_stateMutex);
    refreshIfChanged();
    return m_values.keys();
}

void PreferenceStore::setString(const QString &key, const QString &v)
{
    write(key, std::optional<Value>(std::in_place, v));
}
void PreferenceStore::setBool(const QString &key, bool v)
{
    write(key, std::optional<Value>(std::in_place, v));
}
void PreferenceStore::setInt(const QString &key, qint64 v)
{
    write(key, std::optional<Value>(std::in_place, double(v)));
}
void PreferenceStore::setDouble(const QString &key, double v)
{
    write(key, std::optional<Value>(std::in_place, v));
}
void PreferenceStore::setStringList(const QString &key, const QStringList &v)
{
    write(key, std::optional<Value>(std::in_place, v));
}
void PreferenceStore::remove(const QString &key)
{
    write(key, std::nullopt);
}

namespace {

void appendJsonText(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    const char *run = p;
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(run, end - run);
    out.append('"');
}

void appendJsonNumber(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    // Whole numbers (times in milliseconds, counters) are written with all their digits.
    if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
        out.append(QByteArray::number(qint64(d)));
    else
        out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

} // namespace

namespace {

void appendValue(QByteArray &out, const PreferenceStore::Value &v)
{
    if (const auto *text = std::get_if<QString>(&v)) {
        appendJsonText(out, *text);
    } else if (const auto *flag = std::get_if<bool>(&v)) {
        out.append(*flag ? "true" : "false");
    } else if (const auto *number = std::get_if<double>(&v)) {
        appendJsonNumber(out, *number);
    } else if (const auto *list = std::get_if<QStringList>(&v)) {
        out.append('[');
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i)
                out.append(',');
            appendJsonText(out, list->at(i));
        }
        out.append(']');
    } else {
        const QJsonValue &raw = std::get<QJsonValue>(v);
        // A value of another shape: let the JSON writer spell it (wrapped, then unwrapped).
        QJsonArray wrapper;
        wrapper.append(raw);
        const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
        out.append(text.mid(1, text.size() - 2));
    }
}

// Texts from this length on are worth remembering in their escaped form.
constexpr qsizetype kEscapedMemoLength = 4096;

} // namespace

QByteArray PreferenceStore::encode(const Values &values)
{
    QMap<QString, Escaped> kept;
    qsizetype size = 2;
    QList<QByteArray> parts;
    parts.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QByteArray part;
        appendJsonText(part, it.key());
        part.append(':');
        const auto *text = std::get_if<QString>(&it.value());
        if (text && text->size() >= kEscapedMemoLength) {
            const auto known = m_escaped.constFind(it.key());
            if (known != m_escaped.cend() && known->text.size() == text->size()
                && known->text.constData() == text->constData()) {
                kept.insert(it.key(), *known);
            } else {
                QByteArray json;
                appendJsonText(json, *text);
                kept.insert(it.key(), Escaped{*text, json});
            }
            part.append(kept.value(it.key()).json);
        } else {
            appendValue(part, it.value());
        }
        size += part.size() + 1;
        parts.append(std::move(part));
    }
    m_escaped = std::move(kept);
    QByteArray out;
    out.reserve(size);
    out.append('{');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i)
            out.append(',');
        out.append(parts.at(i));
    }
    out.append('}');
    return out;
}

void PreferenceStore::checkWritable() const
{
    const QFileInfo file(m_path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppException(QString::fromUtf8(kWriteFailed));
    // What the writer's save would refuse: a folder that takes no new file, a file in the way.
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isWritable() || file.isDir() || (file.exists() && !file.isWritable()))
        throw AppException(QString::fromUtf8(kWriteFailed));
}

void PreferenceStore::write(const QString &key, std::optional<Value> v)
{
    waitForOtherStores();
    checkWritable();
    QMutexLocker state(&m_stateMutex);
    if (m_writerFailed) {
        // The writer could not write the file: this write is made here, so that a failure that
        // remains is the caller's to hear. Its change is kept only once written.
        state.unlock();
        writeFile(&key, &v);
        return;
    }
    if (v)
        m_values.insert(key, *v);
    else
        m_values.remove(key);
    m_pending.insert(key, Pending{std::move(v), ++m_serial});
    if (!m_writer) {
        m_writer.reset(QThread::create([this] { writerLoop(); }));
        m_writer->setObjectName(QStringLiteral("preference writer"));
        m_writer->start();
    }
    m_changed.wakeAll();
}

void PreferenceStore::writerLoop()
{
    for (;;) {
        {
            QMutexLocker state(&m_stateMutex);
            while (!m_stopping && (m_pending.isEmpty() || m_writerFailed))
                m_changed.wait(&m_stateMutex);
            if (m_stopping)
                return; // the destructor writes what is left
        }
        try {
            writeFile();
        } catch (const AppException &) {
            qCInfo(lcPrefs).noquote() << QStringLiteral("preferences not stored: ") + m_path;
            const QMutexLocker state(&m_stateMutex);
            m_writerFailed = true;
            m_changed.wakeAll();
        }
    }
}

void PreferenceStore::writeFile(const QString *key, const std::optional<Value> *extra)
{
    // The folder is the caller's to make (checkWritable()): one removed since is not made again here.
    const QMutexLocker writing(&m_writeMutex);
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw AppException(QString::fromUtf8(kWriteFailed));

    // Under the lock: take in whatever another process wrote since our last look, under our own
    // pending changes.
    Values values;
    PendingChanges written;
    {
        const QMutexLocker state(&m_stateMutex);
        refreshIfChanged();
        values = m_values;
        written = m_pending;
    }
    if (written.isEmpty() && !key)
        return; // an earlier write took them
    if (key) {
        if (*extra)
            values.insert(*key, **extra);
        else
            values.remove(*key);
    }

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        throw AppException(QString::fromUtf8(kWriteFailed));
    const QByteArray bytes = encode(values);
    out.write(bytes);
    if (!out.commit())
        throw AppException(QString::fromUtf8(kWriteFailed));
    const FileStamp stamp = stampOf(m_path); // still under the lock: nobody else has written since
    // The copy a spoiled file is read from; without it the file still holds, so a failure is
    // only logged.
    QSaveFile copy(lastGoodPath());
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        qCWarning(lcPrefs).noquote() << QStringLiteral("last good copy not written: ") + lastGoodPath();
    // The file is let go before the write is announced: once flush() returns, another process can
    // take the file at once.
    lock.unlock();
    const QMutexLocker state(&m_stateMutex);
    // Changes made while the file was written stay pending (and in m_values) for the next write.
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const auto now = m_pending.constFind(it.key());
        if (now != m_pending.cend() && now->serial == it->serial)
            m_pending.erase(now);
    }
    if (key) {
        m_pending.remove(*key);
        if (*extra)
            m_values.insert(*key, **extra);
        else
            m_values.remove(*key);
    }
    m_loadedBytes = bytes;
    m_loadedStamp = stamp;
    m_loaded = true;
    m_writerFailed = false;
    m_changed.wakeAll();
}

bool PreferenceStore::waitUntilWritten() const
{
    QMutexLocker state(&m_stateMutex);
    while (!m_pending.isEmpty() && !m_writerFailed)
        m_changed.wait(&m_stateMutex);
    return m_pending.isEmpty();
}

void PreferenceStore::flush()
{
    if (!waitUntilWritten())
        throw AppException(QString::fromUtf8(kWriteFailed));
}

void PreferenceStore::waitForWrites()
{
    OpenStores &stores = openStores();
    const QMutexLocker open(&stores.mutex);
    for (const PreferenceStore *store : std::as_const(stores.byFile))
        store->waitUntilWritten();
}

void PreferenceStore::waitForOtherStores() const
{
    OpenStores &stores = openStores();
    const QMutexLocker open(&stores.mutex);
    // Held while waiting: a store that is being destroyed waits here before it is gone.
    for (auto it = stores.byFile.constFind(m_fileKey); it != stores.byFile.cend() && it.key() == m_fileKey; ++it) {
        if (*it != this)
            (*it)->waitUntilWritten();
    }
}

QString PreferenceStore::defaultFilePath()
{
    const QString fromEnv = qEnvironmentVariable("VERTA_PREFS_FILE");
    if (!fromEnv.trimmed().isEmpty())
        return fromEnv;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.verta");
    return dir + QStringLiteral("/preferences.json");
}

} // namespace verta::prefs
