#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace verta::config {

struct BuildSettings;

// Where the hosted back end is and the anonymous client key it is reached with. Immutable; both
// values are trimmed and never blank.
class AppConfig {
public:
    AppConfig(QString supabaseUrl, QString supabaseAnonKey);

    const QString &supabaseUrl() const { return m_supabaseUrl; }
    const QString &supabaseAnonKey() const { return m_supabaseAnonKey; }

    // The configuration of this build (fromEnvironment()); fails with the AppException of
    // requireSetting() when a required setting is blank.
    static QCoro::Task<AppConfig> load();
    // The configuration from the build-time settings in effect (appinfo::buildSettings()).
    static AppConfig fromEnvironment();
    // The configuration from the given settings: SUPABASE_URL is checked before SUPABASE_ANON_KEY.
    static AppConfig fromSettings(const BuildSettings &settings);

    // The trimmed value of a required setting; throws AppException naming the setting and how to
    // pass it to the build when the value is blank.
    static QString requireSetting(const QString &name, const QString &value);

private:
    QString m_supabaseUrl;
    QString m_supabaseAnonKey;
};

} // namespace verta::config
