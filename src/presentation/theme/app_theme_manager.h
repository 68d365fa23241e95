#pragma once

#include "presentation/theme/app_theme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::theme {

// The preference holding the member's chosen theme id (normalised).
inline const QString kAppThemePreferenceKey = QStringLiteral("verta_app_theme_id");

// One entry of the theme catalogue.
struct VertaAppThemeChoice {
    QString themeId;
};

// The eight themes in catalogue order: "brakmoor", "ostrevan", "pallumet", "ulvenar",
// "nerrowin", "essardin", "zobrenna", "ildrasse".
const QList<VertaAppThemeChoice> &vertaAppThemeChoices();

// A theme id as stored or chosen, made a catalogue id: trimmed; the older ids ("daylight",
// "light", "midnight_gold", "dark", "daylight_blue_gold", "daylight_rose_gold", "vitrine",
// "default") give the theme they stand for; empty or unknown gives "brakmoor".
QString normalizeAppThemeId(const QString &id);
// The theme of a catalogue id; every other id gives the default theme.
AppThemeData themeForAppId(const QString &id);

// Holds the active theme and the member's choice, kept in the application container's preference
// store (or the one given). Construction schedules reading the stored choice right after the
// current work; until then (and when reading fails) the default theme is shown. Every change
// notifies through `changed`.
class AppThemeManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appThemeId READ appThemeId NOTIFY changed)
    Q_PROPERTY(QString userAppThemeId READ userAppThemeId NOTIFY changed)

public:
    explicit AppThemeManager(QObject *parent = nullptr);
    AppThemeManager(std::shared_ptr<prefs::PreferenceStore> preferences, QObject *parent);

    const AppThemeData &theme() const { return m_theme; }
    // The id of the theme being shown.
    QString appThemeId() const { return m_appThemeId; }
    // The member's chosen id.
    QString userAppThemeId() const { return m_userAppThemeId; }

    // Applies `id` (normalised) as the member's choice at once, then stores it. A failed write
    // throws verta::AppException; the theme stays switched for this run.
    void setUserAppTheme(const QString &id);
    // The same for QML, where a failed write is written to the log instead of thrown.
    Q_INVOKABLE void setTheme(const QString &id);

Q_SIGNALS:
    void changed();

private:
    void _loadPersisted();
    prefs::PreferenceStore &preferences();
    void _applyAppThemeId(const QString &id, bool userChoice);

    AppThemeData m_theme;
    QString m_appThemeId = QStringLiteral("brakmoor");
    QString m_userAppThemeId = QStringLiteral("brakmoor");
    std::shared_ptr<prefs::PreferenceStore> m_preferences;
};

} // namespace verta::theme
