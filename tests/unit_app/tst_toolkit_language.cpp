#include <QtTest>

#include "app/toolkit_language.h"
#include "core/locale/app_locale_controller.h"
#include "platform/prefs/preference_store.h"
#include "locale_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace verta;

namespace {

// Texts Qt's catalogues hold: a standard button (base) and a QML message (declarative).
QString cancelText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}
QString qmlLoaderText()
{
    return QCoreApplication::translate("QQuickLoader", "setSource: value is not an object");
}

QString catalogue(const QString &name, const QString &code)
{
    return QDir(app::ToolkitLanguage::defaultTranslationsFolder()).filePath(name + QLatin1Char('_') + code + ".qm");
}

} // namespace

// The toolkit's own texts and the default locale follow the interface language chosen through
// the locale controller, with the catalogues the system's Qt ships.
class TstToolkitLanguage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QLocale m_defaultLocale;

    std::unique_ptr<testing::LocaleFixture> m_locale;

    locale::AppLocaleController &controller() { return m_locale->controller(); }

private Q_SLOTS:
    void init()
    {
        m_defaultLocale = QLocale();
        // A German system: before a language is chosen the interface speaks English.
        m_locale = std::make_unique<testing::LocaleFixture>(QStringLiteral("de_DE"));
        controller().initialize();
    }
    void cleanup()
    {
        m_locale.reset();
        QLocale::setDefault(m_defaultLocale);
    }

    void qtTextsFollowTheInterfaceLanguage()
    {
        if (!QFileInfo::exists(catalogue(QStringLiteral("qt"), QStringLiteral("ru"))))
            QSKIP(qPrintable(QStringLiteral("Qt's Russian catalogue is not installed (%1); scripts/install-deps.sh "
                                            "installs qt6-translations-l10n")
                                 .arg(catalogue(QStringLiteral("qt"), QStringLiteral("ru")))));
        app::ToolkitLanguage language(controller());
        QSignalSpy applied(&language, &app::ToolkitLanguage::applied);
        QCOMPARE(language.languageCode(), QStringLiteral("en"));
        QCOMPARE(language.installedCatalogues(), QStringList());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));

        controller().completeOnboardingWithLocale(QStringLiteral("ru"));
        QCOMPARE(language.languageCode(), QStringLiteral("ru"));
        QCOMPARE(applied.count(), 1);
        QVERIFY(language.installedCatalogues().contains(catalogue(QStringLiteral("qt"), QStringLiteral("ru"))));
        QCOMPARE(cancelText(), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Сохранить"));
        if (QFileInfo::exists(catalogue(QStringLiteral("qtdeclarative"), QStringLiteral("ru"))))
            QCOMPARE(qmlLoaderText(), QStringLiteral("setSource: значение не является объектом"));
        QCOMPARE(QLocale().language(), QLocale::Russian);

        // Choosing the same language again changes nothing.
        controller().applyStoredLocaleFromAccount(QStringLiteral("ru"));
        QCOMPARE(applied.count(), 1);

        controller().applyStoredLocaleFromAccount(QStringLiteral("en"));
        QCOMPARE(applied.count(), 2);
        QCOMPARE(language.installedCatalogues(), QStringList());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        QCOMPARE(qmlLoaderText(), QStringLiteral("setSource: value is not an object"));
        QCOMPARE(QLocale().language(), QLocale::English);

        controller().applyStoredLocaleFromAccount(QStringLiteral("ru"));
        QCOMPARE(cancelText(), QStringLiteral("Отмена"));
    }

    // Kazakh: whatever catalogues the system has for it, and none of Russian's; without any, the
    // toolkit speaks English and nothing complains.
    void kazakhTakesOnlyItsOwnCatalogues()
    {
        app::ToolkitLanguage language(controller());
        controller().completeOnboardingWithLocale(QStringLiteral("ru"));
        testing::LogCapture log;
        controller().applyStoredLocaleFromAccount(QStringLiteral("kk"));
        QCOMPARE(language.languageCode(), QStringLiteral("kk"));
        QStringList expected;
        for (const QString &name : app::ToolkitLanguage::catalogueNames())
            if (QFileInfo::exists(catalogue(name, QStringLiteral("kk"))))
                expected << catalogue(name, QStringLiteral("kk"));
        QCOMPARE(language.installedCatalogues(), expected);
        if (expected.isEmpty())
            QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        QVERIFY(cancelText() != QStringLiteral("Отмена"));
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(QLocale().language(), QLocale::Kazakh);
    }

    // A folder without catalogues: the language still sets the default locale, no catalogue is
    // installed; the object's end takes its catalogues with it.
    void catalogueFolderMissingOrObjectGone()
    {
        QTemporaryDir empty;
        {
            app::ToolkitLanguage language(controller(), empty.path());
            controller().completeOnboardingWithLocale(QStringLiteral("ru"));
            QCOMPARE(language.installedCatalogues(), QStringList());
            QCOMPARE(cancelText(), QStringLiteral("Cancel"));
            QCOMPARE(QLocale().language(), QLocale::Russian);
        }
        if (!QFileInfo::exists(catalogue(QStringLiteral("qt"), QStringLiteral("ru"))))
            QSKIP("Qt's Russian catalogue is not installed; scripts/install-deps.sh installs qt6-translations-l10n");
        {
            app::ToolkitLanguage language(controller());
            QCOMPARE(cancelText(), QStringLiteral("Отмена")); // the chosen language, from the start
        }
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }
};

VERTA_TEST_CLASS(TstToolkitLanguage)
#include "tst_toolkit_language.moc"
