#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTranslator;

namespace verta::locale {
class AppLocaleController;
}

namespace verta::app {

// Makes the toolkit speak the interface language: Qt's own texts (the standard buttons of
// dialogs, the text-editing menus, QML's messages) and the default locale follow the locale
// controller's shown language, applied at construction and again whenever it changes. For a
// language other than English the catalogues Qt ships for it in `translationsFolder` are
// installed into the application ("qt_<code>.qm", which brings the base and multimedia
// catalogues with it, and "qtdeclarative_<code>.qm"); those of the language before are removed
// first. A catalogue the folder does not hold (Kazakh on Debian) is skipped without an error;
// English needs none. QLocale::setDefault takes the language too, so call this on the UI thread
// while no other thread reads the default locale. `applied` tells when a change has been
// made, so that a QML engine can retranslate. Removes its catalogues when destroyed.
class ToolkitLanguage : public QObject {
    Q_OBJECT
public:
    // The catalogue names looked for, in the order they are installed.
    static const QStringList &catalogueNames();
    // Where the toolkit's translations are installed (QLibraryInfo::TranslationsPath).
    static QString defaultTranslationsFolder();

    explicit ToolkitLanguage(locale::AppLocaleController &controller,
                             QString translationsFolder = defaultTranslationsFolder(), QObject *parent = nullptr);
    ~ToolkitLanguage() override;

    // The language applied now ("en", "ru", "kk").
    QString languageCode() const { return m_code; }
    // The catalogue files installed now.
    QStringList installedCatalogues() const { return m_installed; }

Q_SIGNALS:
    void applied(const QString &languageCode);

private:
    void follow();
    void removeCatalogues();

    locale::AppLocaleController &m_controller;
    QString m_folder;
    QString m_code;
    QStringList m_installed;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

} // namespace verta::app
