#pragma once

#include "core/locale/app_locale_controller.h"
#include "core/locale/l10n_singleton.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace verta::testing {

// A locale controller of its own over a preference file of its own and a given system locale,
// and a container providing both that is the application's container while the fixture lives
// (so objects that QML would create find them).
class LocaleFixture {
public:
    explicit LocaleFixture(const QString &systemLocale = QStringLiteral("ru_RU"))
        : m_path(m_dir.filePath(QStringLiteral("prefs/prefs.json"))), m_systemLocale(systemLocale)
    {
        store = std::make_shared<prefs::PreferenceStore>(m_path);
        m_controller = std::make_shared<locale::AppLocaleController>(store, [this] { return QLocale(m_systemLocale); });
        m_container.emplace(
            std::vector<state::Override>{prefs::preferenceStoreProvider.overrideWithValue(store),
                                         locale::appLocaleControllerProvider.overrideWithValue(m_controller)});
        m_scope.emplace(*m_container);
    }
    ~LocaleFixture()
    {
        m_texts.reset();
        m_scope.reset();
        m_container.reset();
    }

    locale::AppLocaleController &controller() const { return *m_controller; }
    const std::shared_ptr<locale::AppLocaleController> &sharedController() const { return m_controller; }
    // The QML texts over this controller.
    l10n::L10n *texts()
    {
        if (!m_texts)
            m_texts = std::make_unique<l10n::L10n>(m_controller);
        return m_texts.get();
    }

    // The system locale from now on (notifySystemLocaleChanged tells the controller).
    void setSystemLocale(const QString &name) { m_systemLocale = name; }
    // What a later run reads: the same file opened anew.
    prefs::PreferenceStore reopened() const { return prefs::PreferenceStore(m_path); }
    // Makes every later write fail: the store's folder is replaced by a file.
    void breakWrites()
    {
        QDir(m_dir.filePath(QStringLiteral("prefs"))).removeRecursively();
        QFile blocker(m_dir.filePath(QStringLiteral("prefs")));
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
    }

    std::shared_ptr<prefs::PreferenceStore> store;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_systemLocale;
    std::shared_ptr<locale::AppLocaleController> m_controller;
    std::optional<state::ProviderContainer> m_container;
    std::optional<app::AppContainerScope> m_scope;
    std::unique_ptr<l10n::L10n> m_texts;
};

} // namespace verta::testing
