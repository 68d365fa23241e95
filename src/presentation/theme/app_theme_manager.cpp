/*
 * Turns a stored or chosen theme id into the active theme and remembers the member's choice. An id
 * goes through normalizeAppThemeId() to a catalogue id and through themeForAppId() to the theme
 * data; _applyAppThemeId() puts both into the manager and emits changed. At startup
 * _loadPersisted() feeds this path from the preference without writing it back, while
 * setUserAppTheme() applies first and stores second. The preference store is looked up when one of
 * these two first needs it, not in the constructor.
 */
#include "presentation/theme/app_theme_manager.h"

#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

namespace verta::theme {

namespace {
Q_LOGGING_CATEGORY(lcTheme, "verta.theme")
} // namespace

const QList<VertaAppThemeChoice> &vertaAppThemeChoices()
{
    static const QList<VertaAppThemeChoice> choices{
        {QStringLiteral("brakmoor")}, {QStringLiteral("ostrevan")}, {QStringLiteral("pallumet")},
        {QStringLiteral("ulvenar")},  {QStringLiteral("nerrowin")}, {QStringLiteral("essardin")},
        {QStringLiteral("zobrenna")}, {QStringLiteral("ildrasse")},
    };
    return choices;
}

QString normalizeAppThemeId(const QString &id)
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("daylight"), QStringLiteral("pallumet")},
        {QStringLiteral("light"), QStringLiteral("pallumet")},
        {QStringLiteral("midnight_gold"), QStringLiteral("nerrowin")},
        {QStringLiteral("dark"), QStringLiteral("nerrowin")},
        {QStringLiteral("daylight_blue_gold"), QStringLiteral("ulvenar")},
        {QStringLiteral("daylight_rose_gold"), QStringLiteral("ostrevan")},
        {QStringLiteral("vitrine"), QStringLiteral("brakmoor")},
        {QStringLiteral("default"), QStringLiteral("brakmoor")},
    };
    const QString trimmed = id.trimmed();
    // Aliases are tried before the catalogue, and their targets are catalogue ids that are not
    // aliases themselves, so normalising an id twice changes nothing. Matching is case-sensitive:
    // " dark " gives "nerrowin", but "Dark" falls through to "brakmoor".
    if (const auto alias = aliases.constFind(trimmed); alias != aliases.constEnd())
        return alias.value();
    for (const VertaAppThemeChoice &choice : vertaAppThemeChoices())
        if (choice.themeId == trimmed)
            return trimmed;
    return QStringLiteral("brakmoor");
}

AppThemeData themeForAppId(const QString &id)
{
    using Builder = AppThemeData (*)();
    static const QHash<QString, Builder> races{
        {QStringLiteral("ostrevan"), &VertaRaceThemes::ostrevan},
        {QStringLiteral("pallumet"), &VertaRaceThemes::pallumet},
        {QStringLiteral("ulvenar"), &VertaRaceThemes::ulvenar},
        {QStringLiteral("nerrowin"), &VertaRaceThemes::nerrowin},
        {QStringLiteral("essardin"), &VertaRaceThemes::essardin},
        {QStringLiteral("zobrenna"), &VertaRaceThemes::zobrenna},
        {QStringLiteral("ildrasse"), &VertaRaceThemes::ildrasse},
    };
    if (const auto race = races.constFind(id); race != races.constEnd())
        return race.value()();
    // "brakmoor" has no entry in the table and gets its theme here, the same one the manager is
    // constructed with.
    return AppTheme::vertaVitrineDarkTheme();
}

AppThemeManager::AppThemeManager(QObject *parent) : AppThemeManager(nullptr, parent) {}

AppThemeManager::AppThemeManager(std::shared_ptr<prefs::PreferenceStore> preferences, QObject *parent)
    : QObject(parent), m_theme(AppTheme::vertaVitrineDarkTheme()), m_preferences(std::move(preferences))
{
    // Runs from the event loop, so a creator can connect to `changed` before the stored choice
    // arrives. With `this` as context the call is dropped if the manager is destroyed first.
    QTimer::singleShot(0, this, &AppThemeManager::_loadPersisted);
}

prefs::PreferenceStore &AppThemeManager::preferences()
{
    if (!m_preferences)
        m_preferences = app::appContainer().read(prefs::preferenceStoreProvider);
    if (!m_preferences)
        throw AppException(QStringLiteral("Хранилище настроек недоступно"));
    return *m_preferences;
}

void AppThemeManager::_loadPersisted()
{
    // The call comes from a timer, and Qt does not support exceptions leaving an event handler, so
    // a failed lookup or read ends here. The ids and the theme then keep their initial values.
    try {
        const QString stored = preferences().getString(kAppThemePreferenceKey).value_or(QString());
        m_userAppThemeId = normalizeAppThemeId(stored);
        _applyAppThemeId(m_userAppThemeId, false);
    } catch (const std::exception &error) {
        qCWarning(lcTheme).noquote() << QStringLiteral("stored theme unreadable, default kept: ") + errorText(error);
        Q_EMIT changed();
    }
}

void AppThemeManager::_applyAppThemeId(const QString &id, bool userChoice)
{
    const QString normalized = normalizeAppThemeId(id);
    // The theme and its ids are set before `changed` goes out, so a slot cannot read the new theme
    // with the old id.
    m_theme = themeForAppId(normalized);
    m_appThemeId = normalized;
    if (userChoice)
        m_userAppThemeId = normalized;
    Q_EMIT changed();
}

void AppThemeManager::setUserAppTheme(const QString &id)
{
    const QString normalized = normalizeAppThemeId(id);
    _applyAppThemeId(normalized, true);
    preferences().setString(kAppThemePreferenceKey, normalized);
}

void AppThemeManager::setTheme(const QString &id)
{
    try {
        setUserAppTheme(id);
    } catch (const std::exception &error) {
        qCWarning(lcTheme).noquote() << QStringLiteral("theme choice not stored: ") + errorText(error);
    }
}

} // namespace verta::theme
