#pragma once

#include "platform/prefs/preference_store.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

namespace verta::testing {

// Runs the enclosed code with the process's local time zone set to UTC+5 (no daylight saving),
// so that local and UTC readings of a date differ. Restores the previous zone when it goes.
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const QByteArray &tz = QByteArrayLiteral("VRT-5"))
        : m_hadTz(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_hadTz)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz;
    QByteArray m_previous;
};

// A preference store over a file of its own in a fresh folder.
class TempPreferences {
public:
    TempPreferences() : store(std::make_shared<prefs::PreferenceStore>(path())) {}

    QString path() const { return m_dir.filePath(QStringLiteral("prefs.json")); }
    // What a later run of the application reads: the same file opened anew.
    std::shared_ptr<prefs::PreferenceStore> reopened() const
    {
        return std::make_shared<prefs::PreferenceStore>(path());
    }
    // A store whose every write fails (its folder cannot be created: a file stands in the way).
    std::shared_ptr<prefs::PreferenceStore> unwritable() const
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        return std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("blocker/prefs.json")));
    }

private:
    QTemporaryDir m_dir;

public:
    std::shared_ptr<prefs::PreferenceStore> store;
};

inline QJsonObject jsonObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

inline QList<QJsonObject> jsonRows(const QByteArray &arrayText)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &v : QJsonDocument::fromJson(arrayText).array())
        rows.append(v.toObject());
    return rows;
}

} // namespace verta::testing
