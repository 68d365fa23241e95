#pragma once

#include "core/locale/app_locale_controller.h"
#include "platform/prefs/preference_store.h"

#include <QLocale>
#include <QTemporaryDir>
#include <memory>

namespace verta::testing {

// A fresh process-wide locale controller over a preference file of its own and a given system
// locale. Restores the defaults when it goes.
class LocaleFixture {
public:
    explicit LocaleFixture(const QString &systemLocale = QStringLiteral("ru_RU"))
        : m_path(m_dir.filePath(QStringLiteral("prefs.json")))
    {
        store = std::make_shared<prefs::PreferenceStore>(m_path);
        prefs::PreferenceStore::setInstanceForTesting(store);
        controller().resetForTesting();
        setSystemLocale(systemLocale);
    }
    ~LocaleFixture()
    {
        controller().resetForTesting();
        prefs::PreferenceStore::setInstanceForTesting(nullptr);
    }

    static locale::AppLocaleController &controller() { return locale::AppLocaleController::instance(); }

    void setSystemLocale(const QString &name)
    {
        controller().setSystemLocaleSourceForTesting([name] { return QLocale(name); });
    }
    // What a later run reads: the same file opened anew.
    prefs::PreferenceStore reopened() const { return prefs::PreferenceStore(m_path); }
    // Makes every later write fail (the store's folder cannot be created).
    void breakWrites()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        store = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("blocker/prefs.json")));
        prefs::PreferenceStore::setInstanceForTesting(store);
    }

    std::shared_ptr<prefs::PreferenceStore> store;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace verta::testing
