#include "platform/prefs/preference_store.h"

#include "core/errors/errors.h"
#include "platform/log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace verta::prefs {

namespace {
std::shared_ptr<PreferenceStore> &globalStore()
{
    static std::shared_ptr<PreferenceStore> s;
    return s;
}
} // namespace

PreferenceStore::PreferenceStore(QString filePath) : m_path(std::move(filePath))
{
    refreshIfChanged();
}

std::optional<QByteArray> PreferenceStore::readBytes() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QJsonObject PreferenceStore::parse(const std::optional<QByteArray> &bytes) const
{
    if (!bytes || bytes->trimmed().isEmpty())
        return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        log::line(QStringLiteral("[prefs] unreadable preference file, starting empty: ") + m_path);
        return {};
    }
    return doc.object();
}

void PreferenceStore::refreshIfChanged() const
{
    // The content decides, not the file's time and size: another process may rewrite the file
    // with the same length within one tick of the file system's clock.
    std::optional<QByteArray> bytes = readBytes();
    if (m_loaded && bytes == m_loadedBytes)
        return;
    m_values = parse(bytes);
    m_loadedBytes = std::move(bytes);
    m_loaded = true;
}

QJsonValue PreferenceStore::value(const QString &key) const
{
    refreshIfChanged();
    return m_values.value(key);
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Outside qint64 the conversion would be undefined; such a value is no integer of ours.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

bool PreferenceStore::containsKey(const QString &key) const
{
    refreshIfChanged();
    return m_values.contains(key);
}

QStringList PreferenceStore::keys() const
{
    refreshIfChanged();
    return m_values.keys();
}

void PreferenceStore::setString(const QString &key, const QString &v) { write(key, v); }
void PreferenceStore::setBool(const QString &key, bool v) { write(key, v); }
void PreferenceStore::setInt(const QString &key, qint64 v) { write(key, double(v)); }
void PreferenceStore::setDouble(const QString &key, double v) { write(key, v); }
void PreferenceStore::setStringList(const QString &key, const QStringList &v) { write(key, QJsonArray::fromStringList(v)); }
void PreferenceStore::remove(const QString &key) { write(key, QJsonValue(QJsonValue::Undefined)); }

void PreferenceStore::write(const QString &key, const QJsonValue &v)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw AppException(QStringLiteral("Не удалось сохранить настройки"));
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw AppException(QStringLiteral("Не удалось сохранить настройки"));

    QJsonObject values = parse(readBytes());
    if (v.isUndefined())
        values.remove(key);
    else
        values.insert(key, v);

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw AppException(QStringLiteral("Не удалось сохранить настройки"));
    }
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Compact);
    out.write(bytes);
    if (!out.commit())
        throw AppException(QStringLiteral("Не удалось сохранить настройки"));
    m_values = values;
    m_loadedBytes = bytes;
    m_loaded = true;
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

std::shared_ptr<PreferenceStore> PreferenceStore::instance()
{
    auto &s = globalStore();
    if (!s)
        s = std::make_shared<PreferenceStore>(defaultFilePath());
    return s;
}

void PreferenceStore::setInstanceForTesting(std::shared_ptr<PreferenceStore> store) { globalStore() = std::move(store); }

} // namespace verta::prefs
