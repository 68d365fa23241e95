/*
 * Turns the build settings into a checked configuration: load() and fromEnvironment() both end in
 * fromSettings(), which passes each value through requireSetting() before constructing the object.
 */
#include "core/config/app_config.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"
#include "platform/errors/errors.h"

namespace verta::config {

AppConfig::AppConfig(QString supabaseUrl, QString supabaseAnonKey)
    : m_supabaseUrl(std::move(supabaseUrl)), m_supabaseAnonKey(std::move(supabaseAnonKey))
{
}

// Being a coroutine, it delivers a blank setting's exception when the task is awaited, whereas
// fromEnvironment() throws it directly to its caller.
QCoro::Task<AppConfig> AppConfig::load()
{
    co_return fromEnvironment();
}

AppConfig AppConfig::fromEnvironment()
{
    return fromSettings(appinfo::buildSettings());
}

AppConfig AppConfig::fromSettings(const BuildSettings &settings)
{
    // Sequenced on purpose: a blank URL is reported before a blank key.
    QString url = requireSetting(QStringLiteral("SUPABASE_URL"), settings.supabaseUrl);
    QString key = requireSetting(QStringLiteral("SUPABASE_ANON_KEY"), settings.supabaseAnonKey);
    return AppConfig(std::move(url), std::move(key));
}

// Surrounding whitespace is dropped, so " abc " gives "abc", and a value of spaces alone throws
// just like an empty one.
QString AppConfig::requireSetting(const QString &name, const QString &value)
{
    QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        throw AppException(QStringLiteral("Не задан ") + name + QStringLiteral(". Передайте значение через -D") + name
                           + QStringLiteral("=..."));
    return trimmed;
}

} // namespace verta::config
