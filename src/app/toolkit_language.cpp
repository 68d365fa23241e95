/*
 * Keeps Qt's translators and the default locale in step with the controller's shown language.
 * Construction and each change signal lead to the same step, which swaps the catalogues, sets the
 * locale and then announces the language. The translators are owned here while the application
 * holds plain pointers to them, so they are uninstalled before they are destroyed.
 */
#include "app/toolkit_language.h"

#include "core/locale/app_locale_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace verta::app {

namespace {
Q_LOGGING_CATEGORY(lcL10n, "verta.l10n")
} // namespace

const QStringList &ToolkitLanguage::catalogueNames()
{
    static const QStringList names{QStringLiteral("qt"), QStringLiteral("qtdeclarative")};
    return names;
}

QString ToolkitLanguage::defaultTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

ToolkitLanguage::ToolkitLanguage(locale::AppLocaleController &controller, QString translationsFolder, QObject *parent)
    : QObject(parent), m_controller(controller), m_folder(std::move(translationsFolder))
{
    connect(&m_controller, &locale::AppLocaleController::changed, this, &ToolkitLanguage::follow);
    follow();
}

ToolkitLanguage::~ToolkitLanguage()
{
    // Only the catalogues are undone; the default locale stays at the last language applied.
    removeCatalogues();
}

void ToolkitLanguage::removeCatalogues()
{
    for (const auto &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    m_translators.clear();
    m_installed.clear();
}

void ToolkitLanguage::follow()
{
    const QString code = m_controller.shownLanguageCode();
    // A change signal that leaves the shown code the same does nothing, so no catalogue is
    // reloaded and applied is not emitted.
    if (code == m_code)
        return;
    m_code = code;
    removeCatalogues();
    if (code != QLatin1String("en")) {
        const QDir folder(m_folder);
        for (const QString &name : catalogueNames()) {
            // For "ru" this gives "qt_ru.qm" and then "qtdeclarative_ru.qm" in the folder.
            const QString path = folder.filePath(name + QLatin1Char('_') + code + QStringLiteral(".qm"));
            if (!QFileInfo::exists(path))
                continue; // none shipped for this language
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(path)) {
                qCWarning(lcL10n).noquote() << QStringLiteral("toolkit catalogue not loaded: ") + path;
                continue;
            }
            // Qt asks the translator installed last first, so "qtdeclarative" is searched before
            // "qt".
            QCoreApplication::installTranslator(translator.get());
            m_installed.append(path);
            m_translators.push_back(std::move(translator));
        }
    }
    // Set before the signal, so that a listener that retranslates finds both the catalogues and
    // the locale of the new language.
    QLocale::setDefault(QLocale(code));
    Q_EMIT applied(code);
}

} // namespace verta::app
