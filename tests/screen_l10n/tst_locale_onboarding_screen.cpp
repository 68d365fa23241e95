/*
 * Opens the language choice screen in a window of its own for each case, clicks through it and
 * compares texts, colours, controller state and the stored preference. Two languages are told
 * apart: the screen's own texts follow the system language, while L10n texts outside it follow the
 * language confirmed with Continue. init() builds a new locale fixture with a German system before
 * each case and cleanup() drops it; the view is a local of the case, so it is gone before the
 * controller.
 */
#include <QtTest>

#include "app/qml_registration.h"
#include "theme_tokens.h"
#include "core/locale/app_locale_controller.h"
#include "core/locale/l10n_singleton.h"
#include "core/locale/locale_onboarding_controller.h"
#include "platform/prefs/preference_store.h"
#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_singleton.h"
#include "locale_fixture.h"
#include "test_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <memory>

using namespace verta;
using verta::locale::AppLocaleController;
using verta::theme::ThemeTokens;

namespace {

// Depth first, the item itself before its children. The name "title" repeats in each language
// option, so the search for it has to start from the option.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QString text(QQuickItem *item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}
QString colorOf(QQuickItem *item, const char *property = "color")
{
    return item ? item->property(property).value<QColor>().name(QColor::HexArgb) : QStringLiteral("<missing>");
}
// QColor prints lower case, so expected literals take the same round trip: #FFF8AD04 becomes
// #fff8ad04 and can be compared with colorOf().
QString hex(const char *name)
{
    return QColor(QString::fromLatin1(name)).name(QColor::HexArgb);
}

// QVERIFY on a null item leaves only this helper; the case is marked failed but goes on with its
// next line.
void click(QQuickView &view, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

void saveScreenshot(QQuickView &view, const QString &name)
{
    const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QImage image = view.grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(dir + QLatin1Char('/') + name));
}

} // namespace

class TstLocaleOnboardingScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::LocaleFixture> m_locale;
    std::shared_ptr<prefs::PreferenceStore> m_store;

    // Belongs to the fixture, so the reference holds only between init() and cleanup().
    AppLocaleController &controller() { return m_locale->controller(); }

    void setSystemLocale(const QString &name) { m_locale->setSystemLocale(name); }

    // Gives null when the QML does not load or the window is not exposed in time, so callers check
    // the result before use. Load errors are written to the log first.
    std::unique_ptr<QQuickView> show(const QUrl &url)
    {
        auto view = std::make_unique<QQuickView>();
        app::prepareQmlEngine(*view->engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(420, 720);
        view->setSource(url);
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError &e : view->errors())
                qWarning().noquote() << e.toString();
            return nullptr;
        }
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // Returns when the colour transition is over, so exact colours can be compared; an earlier
    // read could see a blend.
    void settleTheme(const QString &id)
    {
        testing::themeTokens()->manager()->setUserAppTheme(id);
        QTRY_VERIFY(!testing::themeTokens()->animating());
    }

private Q_SLOTS:
    void init()
    {
        m_locale = std::make_unique<testing::LocaleFixture>(QStringLiteral("de_DE"));
        m_store = m_locale->store;
        controller().initialize();
    }

    void cleanup()
    {
        m_store.reset();
        m_locale.reset();
    }

    // A German system: English texts with "English" marked; a change of the system language shows
    // on the open screen; marking another option keeps the texts.
    void showsSystemLanguageAndFollowsItLive()
    {
        auto view = show(QUrl(QStringLiteral("qrc:/Verta/qml/screens/LocaleOnboardingScreen.qml")));
        QVERIFY(view);
        settleTheme(QStringLiteral("brakmoor"));
        QQuickItem *root = view->rootObject();
        QQuickItem *title = findItem(root, QStringLiteral("localeOnboardingTitle"));
        QQuickItem *hint = findItem(root, QStringLiteral("localeOnboardingHint"));
        QQuickItem *button = findItem(root, QStringLiteral("localeOnboardingContinue"));
        QQuickItem *buttonLabel = findItem(button, QStringLiteral("label"));
        QCOMPARE(text(title), QStringLiteral("Choose interface language"));
        QCOMPARE(text(hint), QStringLiteral("You can change this later in Settings."));
        QCOMPARE(text(buttonLabel), QStringLiteral("Continue"));

        QStringList titles;
        for (const char *code : {"en", "ru", "kk"}) {
            QQuickItem *option = findItem(root, QStringLiteral("localeOption_") + QLatin1String(code));
            QVERIFY2(option, code);
            titles << text(findItem(option, QStringLiteral("title")));
            // qstrcmp() is 0 for equal strings, so the mark is expected on en and not on ru or kk:
            // German is not offered and English is the fallback.
            QCOMPARE(option->property("checked").toBool(), qstrcmp(code, "en") == 0);
        }
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Қазақша")}));
        // The hint is muted against the title.
        QCOMPARE(colorOf(hint), hex("#FF808080"));
        QCOMPARE(colorOf(title), hex("#FFF8FAFC"));
        saveScreenshot(*view, QStringLiteral("locale_onboarding_en.png"));

        setSystemLocale(QStringLiteral("kk_KZ"));
        controller().notifySystemLocaleChanged();
        // Only the title is awaited; hint and button are compared right after it, so they have to
        // switch in the same update.
        QTRY_COMPARE(text(title), QStringLiteral("Интерфейс тілін таңдаңыз"));
        QCOMPARE(text(hint), QStringLiteral("Кейін баптаулардан өзгертуге болады."));
        QCOMPARE(text(buttonLabel), QStringLiteral("Жалғастыру"));

        click(*view, findItem(root, QStringLiteral("localeOption_ru")));
        QTRY_VERIFY(findItem(root, QStringLiteral("localeOption_ru"))->property("checked").toBool());
        // The choice is exclusive. Marking confirms nothing yet, which is why the texts below stay
        // Kazakh although Russian is marked.
        QVERIFY(!findItem(root, QStringLiteral("localeOption_en"))->property("checked").toBool());
        QCOMPARE(text(title), QStringLiteral("Интерфейс тілін таңдаңыз"));
        QCOMPARE(text(buttonLabel), QStringLiteral("Жалғастыру"));
        saveScreenshot(*view, QStringLiteral("locale_onboarding_kk.png"));
    }

    // A theme chosen while the screen is open recolours it, through a 200 ms transition.
    void themeSwitchRecoloursTheScreen()
    {
        auto view = show(QUrl(QStringLiteral("qrc:/Verta/qml/screens/LocaleOnboardingScreen.qml")));
        QVERIFY(view);
        settleTheme(QStringLiteral("brakmoor"));
        QQuickItem *root = view->rootObject();
        QQuickItem *title = findItem(root, QStringLiteral("localeOnboardingTitle"));
        QQuickItem *button = findItem(root, QStringLiteral("localeOnboardingContinue"));
        QQuickItem *background = findItem(button, QStringLiteral("background"));
        QQuickItem *label = findItem(button, QStringLiteral("label"));
        QCOMPARE(colorOf(root), hex("#FF000000"));
        QCOMPARE(colorOf(background), hex("#FFF8AD04"));
        QCOMPARE(colorOf(label), hex("#FF000000"));

        // Set directly rather than through settleTheme(), which would return only after the
        // transition that is to be observed.
        testing::themeTokens()->manager()->setUserAppTheme(QStringLiteral("ostrevan"));
        QVERIFY(testing::themeTokens()->animating());
        QTRY_VERIFY(testing::themeTokens()->progress() > 0.1 && testing::themeTokens()->progress() < 0.9);
        // Sampled once, since each read during the transition may differ. The value must be
        // neither the black start nor the #FFFFF8F0 end, which shows a blend and not a jump.
        const QString middle = colorOf(root);
        QVERIFY2(middle != hex("#FF000000") && middle != hex("#FFFFF8F0"), qPrintable(middle));

        QTRY_COMPARE(colorOf(root), hex("#FFFFF8F0"));
        QCOMPARE(colorOf(background), hex("#FFD84315"));
        QCOMPARE(colorOf(label), hex("#FFFFFFFF"));
        QCOMPARE(colorOf(title), hex("#FF1A1A1A"));
        QQuickItem *mark = findItem(findItem(root, QStringLiteral("localeOption_en")), QStringLiteral("radioMark"));
        // English is the marked option on a German system, and the first child of its mark takes
        // the button's #FFD84315. Without a child, value(0) gives null and colorOf() reports it as
        // missing.
        QCOMPARE(colorOf(mark->childItems().value(0)), hex("#FFD84315"));
        saveScreenshot(*view, QStringLiteral("locale_onboarding_ostrevan.png"));
        settleTheme(QStringLiteral("brakmoor"));
    }

    // Continue stores the marked language and tells the choice (for the profile); every view bound
    // to the texts switches with the interface.
    void continueStoresTheMarkedLanguage()
    {
        QStringList pushed;
        // Connected before any click, so the comparison with a one-entry list below also rules out
        // a choice told too early.
        QObject::connect(&controller(), &AppLocaleController::languageChosen, &controller(),
                         [&](const QString &code) { pushed << code; });
        auto view = show(QUrl(QStringLiteral("qrc:/Verta/qml/screens/LocaleOnboardingScreen.qml")));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();

        // A text outside the screen's own QML, created in the same engine so that it shares the
        // L10n singleton.
        QQmlComponent probe(view->engine());
        probe.setData("import QtQuick\nimport Verta.Core\n"
                      "Text { text: L10n.homeTitle + ' | ' + L10n.texts.meetingRoomCapacity(4) }",
                      QUrl(QStringLiteral("qrc:/probe.qml")));
        // setParentItem() below sets the visual parent only, so this pointer keeps ownership.
        // Declared after the view, it is destroyed before it.
        std::unique_ptr<QObject> probeObject(probe.create());
        QVERIFY2(probeObject, qPrintable(probe.errorString()));
        auto *probeItem = qobject_cast<QQuickItem *>(probeObject.get());
        probeItem->setParentItem(root);
        QCOMPARE(probeItem->property("text").toString(), QStringLiteral("Home | Up to 4 people"));

        click(*view, findItem(root, QStringLiteral("localeOption_kk")));
        // Continue takes the marked option, so the mark has to be in place before the next click.
        QTRY_VERIFY(findItem(root, QStringLiteral("localeOption_kk"))->property("checked").toBool());
        click(*view, findItem(root, QStringLiteral("localeOnboardingContinue")));
        QTRY_COMPARE(pushed, QStringList{QStringLiteral("kk")});
        QVERIFY(controller().onboardingDone());
        QCOMPARE(controller().locale(), QStringLiteral("kk"));
        // A second store opened on the same path reads the file, so the code must have been
        // written to disk, not only kept in memory. A missing key becomes an empty string and
        // fails.
        QCOMPARE(prefs::PreferenceStore(m_store->filePath()).getString(locale::kLocaleCodeKey).value_or(QString()),
                 QStringLiteral("kk"));
        // The probe was not created again: its binding was re-evaluated, including the call with
        // the argument 4.
        QCOMPARE(probeItem->property("text").toString(), QStringLiteral("Басты бет | 4 адамға дейін"));
        // The screen's own texts stay in the system language.
        QCOMPARE(text(findItem(root, QStringLiteral("localeOnboardingTitle"))),
                 QStringLiteral("Choose interface language"));
    }
};

VERTA_TEST_CLASS(TstLocaleOnboardingScreen)
#include "tst_locale_onboarding_screen.moc"
