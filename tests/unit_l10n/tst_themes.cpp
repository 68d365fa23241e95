/*
 * Checks the theme catalogue, the colour arithmetic behind it, the manager that loads and stores
 * the member's choice, and the tokens through which QML sees the colours. An id is brought to a
 * catalogue id by normalizeAppThemeId(), themeForAppId() turns that into an AppThemeData,
 * AppThemeManager holds the current one and emits changed, and ThemeTokens fades from the old
 * colours to the new. The manager starts with the default theme and delivers the stored choice
 * later, so the tests fill the store first and wait for changed before they choose a theme or
 * break writes.
 */
#include <QtTest>

#include "locale_fixture.h"
#include "platform/errors/errors.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_singleton.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::theme;

namespace {
// Takes "#RRGGBB" and gives an opaque colour. Translucent colours are built from it with
// setAlpha() or with the four-number constructor of QColor.
QColor hex(const char *name)
{
    return QColor(QString::fromLatin1(name));
}
// Colours are compared as "#aarrggbb" text, so alpha counts and a failure shows readable values.
// It also rounds to 8 bits per channel: colours made from fractions and from hex names can differ
// in QColor's finer internal values and still be the same here.
QString argb(const QColor &c)
{
    return c.name(QColor::HexArgb);
}
} // namespace

class TstThemes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("normalized");
        // A catalogue id maps to itself, so normalizing an id twice does no harm.
        for (const char *id :
             {"brakmoor", "ostrevan", "pallumet", "ulvenar", "nerrowin", "essardin", "zobrenna", "ildrasse"})
            QTest::addRow("%s", id) << id << id;
        // Older ids lead to a theme of the catalogue, and several may share one: "daylight" and
        // "light" both give "pallumet". Stored choices can hold such ids, so removing a mapping
        // would send those members to the default theme.
        QTest::newRow("daylight") << "daylight"
                                  << "pallumet";
        QTest::newRow("light") << "light"
                               << "pallumet";
        QTest::newRow("midnight_gold") << "midnight_gold"
                                       << "nerrowin";
        QTest::newRow("dark") << "dark"
                              << "nerrowin";
        QTest::newRow("daylight_blue_gold") << "daylight_blue_gold"
                                            << "ulvenar";
        QTest::newRow("daylight_rose_gold") << "daylight_rose_gold"
                                            << "ostrevan";
        QTest::newRow("vitrine") << "vitrine"
                                 << "brakmoor";
        QTest::newRow("default") << "default"
                                 << "brakmoor";
        // Spaces and line breaks around an id are removed before the comparison, for catalogue ids
        // and older ones alike.
        QTest::newRow("blanks around an id") << "  zobrenna \n"
                                             << "zobrenna";
        QTest::newRow("blanks around an older id") << " dark "
                                                   << "nerrowin";
        QTest::newRow("unknown") << "carbon"
                                 << "brakmoor";
        // Case is not folded: "Ostrevan" counts as unknown and gives the default, not "ostrevan".
        QTest::newRow("case differs") << "Ostrevan"
                                      << "brakmoor";
        QTest::newRow("empty") << ""
                               << "brakmoor";
        QTest::newRow("blank") << "   "
                               << "brakmoor";
    }

    void normalize()
    {
        QFETCH(QString, id);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeAppThemeId(id), normalized);
    }

    void catalogue_data()
    {
        // The index pins the position in vertaAppThemeChoices(), so reordering the catalogue fails
        // the test even if no theme is lost.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<QColor>("secondary");
        QTest::addColumn<QColor>("surface");
        QTest::newRow("brakmoor") << 0 << "brakmoor" << true << hex("#F8AD04") << hex("#0A0A0A") << hex("#000000");
        QTest::newRow("ostrevan") << 1 << "ostrevan" << false << hex("#D84315") << hex("#FFB74D") << hex("#FFF8F0");
        QTest::newRow("pallumet") << 2 << "pallumet" << false << hex("#558B2F") << hex("#8D6E63") << hex("#F5F7F0");
        QTest::newRow("ulvenar") << 3 << "ulvenar" << false << hex("#00838F") << hex("#4DD0E1") << hex("#F0FAFA");
        QTest::newRow("nerrowin") << 4 << "nerrowin" << true << hex("#B71C1C") << hex("#FFD54F") << hex("#1C1214");
        QTest::newRow("essardin") << 5 << "essardin" << false << hex("#1565C0") << hex("#90A4AE") << hex("#F3F6FA");
        QTest::newRow("zobrenna") << 6 << "zobrenna" << false << hex("#2E7D32") << hex("#A5D6A7") << hex("#F1F8F2");
        QTest::newRow("ildrasse") << 7 << "ildrasse" << true << hex("#0277BD") << hex("#B3E5FC") << hex("#0D1117");
    }

    void catalogue()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(bool, dark);
        QFETCH(QColor, primary);
        QFETCH(QColor, secondary);
        QFETCH(QColor, surface);
        // The size is checked first because at() needs an index within the list.
        QCOMPARE(vertaAppThemeChoices().size(), 8);
        QCOMPARE(vertaAppThemeChoices().at(index).themeId, id);
        const AppThemeData t = themeForAppId(id);
        QCOMPARE(t.id, id);
        QCOMPARE(t.dark, dark);
        QCOMPARE(argb(t.primary), argb(primary));
        QCOMPARE(argb(t.secondary), argb(secondary));
        QCOMPARE(argb(t.surface), argb(surface));
        // These colours have no columns of their own, since they follow from two others in the
        // eight themes: the page background equals the surface, while app bar, button, outlined
        // border and call accent equal the primary colour. A theme that departs from this needs
        // new columns here.
        QCOMPARE(argb(t.pageBackground), argb(surface));
        QCOMPARE(argb(t.appBarBackground), argb(primary));
        QCOMPARE(argb(t.buttonBackground), argb(primary));
        QCOMPARE(argb(t.outlinedButtonBorder), argb(primary));
        QCOMPARE(argb(t.callAccent), argb(primary));
        QCOMPARE(t.buttonRadius, 8.0);
        QCOMPARE(t.outlinedBorderWidth, 1.5);
    }

    // The error container is a colour of its own, of the error's hue: light themes a pale one with
    // a dark text colour, dark themes a deep one with a pale text colour. Its text stays readable
    // on it, and also where it is laid at half opacity on a sheet (the update dialog's banner).
    void errorContainer_data()
    {
        QTest::addColumn<QString>("id");
        // The rows come from the catalogue itself, so a new theme is covered without an edit here.
        // uncheckedBoxStandsOut() uses the same rows.
        for (const VertaAppThemeChoice &choice : vertaAppThemeChoices())
            QTest::addRow("%s", qPrintable(choice.themeId)) << choice.themeId;
    }

    void errorContainer()
    {
        QFETCH(QString, id);
        const AppThemeData t = themeForAppId(id);
        QVERIFY2(t.errorContainer != t.error, qPrintable(argb(t.errorContainer)));
        // The container has to be opaque, or its contrast with the text would depend on what lies
        // beneath it.
        QCOMPARE(t.errorContainer.alpha(), 255);
        // Tone runs from 0 for black to 100 for white. Dark themes pair a container near 30 with
        // text near 90, light themes a container near 90 with text near 10; the margin of 1.5
        // allows for colours that cannot meet a tone exactly.
        QVERIFY2(qAbs(toneOf(t.errorContainer) - (t.dark ? 30 : 90)) < 1.5, qPrintable(argb(t.errorContainer)));
        QVERIFY2(qAbs(toneOf(t.onErrorContainer) - (t.dark ? 90 : 10)) < 1.5, qPrintable(argb(t.onErrorContainer)));
        // The hue of the error colour: red leads.
        QVERIFY(t.errorContainer.red() > t.errorContainer.green() && t.errorContainer.red() > t.errorContainer.blue());
        QVERIFY(t.onErrorContainer.red() > t.onErrorContainer.green());
        // 4.5:1 is the minimum contrast WCAG sets at level AA for text of normal size.
        QVERIFY2(contrastRatio(t.onErrorContainer, t.errorContainer) >= 4.5,
                 qPrintable(QString::number(contrastRatio(t.onErrorContainer, t.errorContainer))));
        // Half opacity over an opaque colour is the mean of the two in each channel: red 200 over
        // red 100 gives 150.
        const auto halfOver = [](const QColor &top, const QColor &below) {
            return QColor::fromRgbF((top.redF() + below.redF()) / 2, (top.greenF() + below.greenF()) / 2,
                                    (top.blueF() + below.blueF()) / 2);
        };
        // Laying the container half over the sheet moves it towards the sheet colour and changes
        // the contrast, so passing the check above does not imply passing this one.
        const QColor banner = halfOver(t.errorContainer, t.sheetBackground);
        QVERIFY2(contrastRatio(t.onErrorContainer, banner) >= 4.5,
                 qPrintable(QString::number(contrastRatio(t.onErrorContainer, banner))));
    }

    // The kit's unchecked check box is drawn in the muted text colour: in every theme it stands
    // out (3:1, as any control's outline must) from the sheets and pages it is put on.
    void uncheckedBoxStandsOut_data() { errorContainer_data(); }
    void uncheckedBoxStandsOut()
    {
        QFETCH(QString, id);
        const AppThemeData t = themeForAppId(id);
        // Ordinary blending by the alpha of the upper colour: at alpha 1 the result is that
        // colour, at 0.5 the mean of both. The muted colour may be translucent, and the contrast
        // has to be taken from what is seen. The lower colour is treated as opaque.
        const auto over = [](const QColor &top, const QColor &below) {
            const double a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                                    top.greenF() * a + below.greenF() * (1 - a),
                                    top.blueF() * a + below.blueF() * (1 - a));
        };
        // The muted colour is blended anew with each ground, since a translucent one looks
        // different on each.
        for (const QColor &ground : {t.sheetBackground, t.pageBackground, t.surface}) {
            const double ratio = contrastRatio(over(t.textMuted, ground), ground);
            QVERIFY2(ratio >= 3.0,
                     qPrintable(QStringLiteral("%1 on %2: %3").arg(argb(t.textMuted), argb(ground)).arg(ratio)));
        }
    }

    void contrastRatios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so black and
        // white give 1.05 / 0.05 = 21 and equal colours give 1, the lowest value possible.
        QTest::newRow("black on white") << hex("#000000") << hex("#FFFFFF") << 21.0;
        QTest::newRow("same colour") << hex("#EF4444") << hex("#EF4444") << 1.0;
        // White on #777777 lies just under the 4.5 required of text. The next row swaps the two
        // colours and expects the same ratio.
        QTest::newRow("white on mid grey") << hex("#FFFFFF") << hex("#777777") << 4.48;
        QTest::newRow("order does not matter") << hex("#777777") << hex("#FFFFFF") << 4.48;
    }

    void contrastRatios()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, hence the margin of 0.01.
        QVERIFY2(qAbs(verta::theme::contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(verta::theme::contrastRatio(a, b))));
    }

    void toneKeepsHueAndFitsTheScreen_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("tone");
        // The rows move colours both up and down in tone. The last one goes the full way, from
        // white to tone 0, which is black.
        QTest::newRow("red lightened") << hex("#EF4444") << 90.0;
        QTest::newRow("red darkened") << hex("#EF4444") << 10.0;
        QTest::newRow("deep red") << hex("#7F1D1D") << 30.0;
        QTest::newRow("blue lightened") << hex("#1565C0") << 95.0;
        QTest::newRow("grey") << hex("#808080") << 40.0;
        QTest::newRow("white to black") << hex("#FFFFFF") << 0.0;
    }

    void toneKeepsHueAndFitsTheScreen()
    {
        QFETCH(QColor, color);
        QFETCH(double, tone);
        const QColor toned = atTone(color, tone);
        // Reading the tone back shows that toneOf() and atTone() agree. It cannot be exact,
        // because the result has to fit the screen's colour channels.
        QVERIFY2(qAbs(toneOf(toned) - tone) < 1.0, qPrintable(argb(toned)));
        // The hue turns little: HSV hue of the original and the toned colour (none for greys).
        if (color.hsvHue() >= 0 && toned.hsvHue() >= 0) {
            // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340, and 360
            // - 340 = 20 is the real turn, which is still accepted.
            const int turn = qAbs(color.hsvHue() - toned.hsvHue()) % 360;
            QVERIFY2(qMin(turn, 360 - turn) <= 20, qPrintable(argb(toned)));
        } else {
            // hsvHue() is -1 for a colour without hue. Such a case has to end in equal channels,
            // so a grey must not pick up a tint when its tone changes.
            QCOMPARE(toned.red(), toned.green());
            QCOMPARE(toned.green(), toned.blue());
        }
    }

    void unknownIdGivesDefaultTheme()
    {
        // An unknown id and a null one both give a complete theme, so callers need no check before
        // using the result.
        QCOMPARE(themeForAppId(QStringLiteral("carbon")).id, QStringLiteral("brakmoor"));
        QCOMPARE(argb(themeForAppId(QString()).primary), argb(hex("#F8AD04")));
    }

    // In light race themes the navigation bar is the secondary colour at 35 % with #2A2A2A content;
    // in dark ones the surface at 92 % with white content.
    void raceNavigationBar_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("content");
        // Turns an opacity into an 8-bit alpha with rounding: 0.35 * 255 = 89.25 gives 89, and
        // 0.92 * 255 = 234.6 gives 235. Truncating would give 234 for the second.
        const auto at = [](const char *c, double o) {
            QColor x = hex(c);
            x.setAlpha(qRound(o * 255));
            return x;
        };
        // The background colours repeat the secondary or surface values listed in
        // catalogue_data(), so a change there has to be made here too. Brakmoor has no row,
        // because its navigation bar has fixed colours that defaultThemeColours() checks.
        QTest::newRow("ostrevan") << "ostrevan" << at("#FFB74D", 0.35) << hex("#2A2A2A");
        QTest::newRow("pallumet") << "pallumet" << at("#8D6E63", 0.35) << hex("#2A2A2A");
        QTest::newRow("ulvenar") << "ulvenar" << at("#4DD0E1", 0.35) << hex("#2A2A2A");
        QTest::newRow("essardin") << "essardin" << at("#90A4AE", 0.35) << hex("#2A2A2A");
        QTest::newRow("zobrenna") << "zobrenna" << at("#A5D6A7", 0.35) << hex("#2A2A2A");
        QTest::newRow("nerrowin") << "nerrowin" << at("#1C1214", 0.92) << hex("#FFFFFF");
        QTest::newRow("ildrasse") << "ildrasse" << at("#0D1117", 0.92) << hex("#FFFFFF");
    }

    void raceNavigationBar()
    {
        QFETCH(QString, id);
        QFETCH(QColor, background);
        QFETCH(QColor, content);
        const AppThemeData t = themeForAppId(id);
        QCOMPARE(argb(t.navigationBarBackground), argb(background));
        // Labels and icons have one content colour whether selected or not.
        for (const QColor &c : {t.navigationBarLabelSelected, t.navigationBarLabelUnselected,
                                t.navigationBarIconSelected, t.navigationBarIconUnselected})
            QCOMPARE(argb(c), argb(content));
        // The indicator is the primary colour at 20 %: 0.2 * 255 = 51. The chip border below uses
        // 0.8 * 255 = 204.
        QCOMPARE(argb(t.navigationBarIndicator),
                 argb(QColor(t.primary.red(), t.primary.green(), t.primary.blue(), 51)));
        // No pressed colour of their own; chips bordered in the on-background colour at 80 %.
        QCOMPARE(argb(t.buttonPressedBackground), argb(t.primary));
        QCOMPARE(argb(t.chipBorder),
                 argb(QColor(t.onBackground.red(), t.onBackground.green(), t.onBackground.blue(), 204)));
    }

    void defaultThemeColours()
    {
        // Brakmoor's colours are pinned one by one, since it does not follow the scheme of the
        // race themes: it has its own pressed colour and a light navigation bar in a dark theme.
        const AppThemeData t = AppTheme::vertaVitrineDarkTheme();
        QCOMPARE(argb(t.onPrimary), argb(hex("#000000")));
        // #F8FAFC, the error colour #7F1D1D and the destructive #EF4444 appear again in
        // hslConversion_data() with the HSL values that produce them.
        QCOMPARE(argb(t.onSecondary), argb(hex("#F8FAFC")));
        QCOMPARE(argb(t.error), argb(hex("#7F1D1D")));
        QCOMPARE(argb(t.onSurface), argb(hex("#F8FAFC")));
        QCOMPARE(argb(t.outline), argb(hex("#1A1A1A")));
        QCOMPARE(argb(t.background), argb(hex("#121212")));
        QCOMPARE(argb(t.appBarForeground), argb(hex("#000000")));
        QCOMPARE(argb(t.buttonPressedBackground), argb(hex("#E69500")));
        QCOMPARE(argb(t.navigationBarBackground), argb(hex("#F5F0E6")));
        QCOMPARE(argb(t.navigationBarIndicator), argb(hex("#E8DCC8")));
        // An alpha of 158 is 62 % of 255, rounded from 158.1. The divider's 128 is 50 %, rounded
        // up from 127.5.
        QCOMPARE(argb(t.navigationBarIconUnselected), argb(QColor(0x1A, 0x1A, 0x1A, 158)));
        QCOMPARE(t.navigationBarHeight, 72.0);
        QCOMPARE(argb(t.cardBackground), argb(hex("#0A0A0A")));
        QCOMPARE(argb(t.divider), argb(QColor(0x1A, 0x1A, 0x1A, 128)));
        QCOMPARE(argb(t.textMuted), argb(hex("#808080")));
        QCOMPARE(argb(t.tabUnselectedLabel), argb(QColor(0, 0, 0, 158)));
        QCOMPARE(argb(BrakmoorBrandColors::destructive()), argb(hex("#EF4444")));
    }

    void hslConversion_data()
    {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("l");
        QTest::addColumn<QColor>("rgb");
        // Hue is in degrees, saturation and lightness are in percent.
        QTest::newRow("destructive") << 0.0 << 84.2 << 60.2 << hex("#EF4444");
        QTest::newRow("near white") << 210.0 << 40.0 << 98.0 << hex("#F8FAFC");
        QTest::newRow("dark red") << 0.0 << 62.8 << 30.6 << hex("#7F1D1D");
        QTest::newRow("green") << 120.0 << 100.0 << 50.0 << hex("#00FF00");
        // With saturation 0 the hue has no effect. Lightness 50 % gives 127.5, which has to round
        // up to 128, or 0x80; truncation would give #7F7F7F.
        QTest::newRow("grey") << 300.0 << 0.0 << 50.0 << hex("#808080");
        // A hue of 330 lies midway between magenta at 300 and red at 360: red is full, green is 0
        // and blue is half, so 127.5 becomes 0x80.
        QTest::newRow("hue 330") << 330.0 << 100.0 << 50.0 << hex("#FF0080");
    }

    void hslConversion()
    {
        QFETCH(double, h);
        QFETCH(double, s);
        QFETCH(double, l);
        QFETCH(QColor, rgb);
        QCOMPARE(argb(hsl(h, s, l)), argb(rgb));
    }

    void managerLoadsStoredChoice_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        // An invalid QVariant means that nothing is stored. The "blank" row differs from it: there
        // a value is written, and the manager has to reject it.
        QTest::newRow("none") << QVariant() << "brakmoor";
        QTest::newRow("older id dark") << QVariant("dark") << "nerrowin";
        QTest::newRow("catalogue id in blanks") << QVariant("  ildrasse ") << "ildrasse";
        QTest::newRow("unknown") << QVariant("carbon") << "brakmoor";
        QTest::newRow("blank") << QVariant("  ") << "brakmoor";
    }

    void managerLoadsStoredChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        testing::LocaleFixture fixture;
        // The store is filled before the manager exists, so the value is there whenever loading
        // begins. The fixture is declared first and therefore outlives the manager.
        if (stored.isValid())
            fixture.store->setString(kAppThemePreferenceKey, stored.toString());
        AppThemeManager manager;
        // Right after construction the default is shown, whatever is stored. Code that reads the
        // theme this early has to follow changed to get the member's choice.
        QCOMPARE(manager.appThemeId(), QStringLiteral("brakmoor")); // the first frames
        // The spy has to be in place before the event loop runs, because wait() is what lets the
        // loading finish. A signal emitted earlier would be missed.
        QSignalSpy changed(&manager, &AppThemeManager::changed);
        QVERIFY(changed.wait(1000));
        // One signal is expected even when the result is still the default, as with nothing
        // stored, so changed also tells that loading is over.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(manager.appThemeId(), shown);
        QCOMPARE(manager.userAppThemeId(), shown);
        QCOMPARE(manager.theme().id, shown);
    }

    // After a stored "dark" the member's next choice stores that choice's catalogue id.
    void choiceIsAppliedAndStoredNormalized()
    {
        testing::LocaleFixture fixture;
        fixture.store->setString(kAppThemePreferenceKey, QStringLiteral("dark"));
        AppThemeManager manager;
        QSignalSpy changed(&manager, &AppThemeManager::changed);
        // The stored choice is loaded before a new one is made, so what follows depends on
        // setUserAppTheme() alone.
        QVERIFY(changed.wait(1000));
        // The blanks are removed and the older id is mapped to "ostrevan" before it is applied and
        // stored, so the id as typed does not reach the store.
        manager.setUserAppTheme(QStringLiteral(" daylight_rose_gold "));
        QCOMPARE(manager.appThemeId(), QStringLiteral("ostrevan"));
        QCOMPARE(manager.userAppThemeId(), QStringLiteral("ostrevan"));
        // The value is read back through the reopened store and not from the manager, which would
        // just repeat what it holds in memory. A missing value becomes a null string and fails the
        // comparison.
        QCOMPARE(fixture.reopened().getString(kAppThemePreferenceKey).value_or(QString()), QStringLiteral("ostrevan"));
        // An unknown id is not refused: the default replaces the earlier choice in the store as
        // well.
        manager.setUserAppTheme(QStringLiteral("nonsense"));
        QCOMPARE(fixture.reopened().getString(kAppThemePreferenceKey).value_or(QString()), QStringLiteral("brakmoor"));
    }

    // A failed write reaches the caller; the theme is already switched for this run.
    void failedWriteKeepsSwitchedTheme()
    {
        testing::LocaleFixture fixture;
        AppThemeManager manager;
        QSignalSpy changed(&manager, &AppThemeManager::changed);
        QVERIFY(changed.wait(1000));
        // Writes are broken after loading is done, so the failure can come from the choice alone.
        fixture.breakWrites();
        // The theme is switched even though the call throws. A caller that catches the
        // AppException must not take it to mean that the old theme is still shown.
        QVERIFY_THROWS_EXCEPTION(AppException, manager.setUserAppTheme(QStringLiteral("zobrenna")));
        QCOMPARE(manager.appThemeId(), QStringLiteral("zobrenna"));
        QCOMPARE(argb(manager.theme().primary), argb(hex("#2E7D32")));
    }

    // The QML tokens move from the shown colour to the new one over 200 ms, linearly.
    void tokensAnimateTheSwitch()
    {
        testing::LocaleFixture fixture;
        AppThemeManager manager;
        QSignalSpy loaded(&manager, &AppThemeManager::changed);
        QVERIFY(loaded.wait(1000));
        // The tokens are made directly on the stack and get their manager by hand, so no QML
        // engine is needed.
        ThemeTokens own(nullptr);
        ThemeTokens *tokens = &own;
        tokens->setManager(&manager);
        // Attaching the manager may itself start an animation. Waiting for it to end makes the
        // starting colour one at rest.
        QTRY_VERIFY(!tokens->animating());
        const QColor from = tokens->pageBackground();
        QCOMPARE(argb(from), argb(hex("#000000")));

        QElapsedTimer clock;
        clock.start();
        manager.setUserAppTheme(QStringLiteral("ostrevan"));
        // No event loop runs between the choice and these checks, so they see the very start: the
        // id is already the new one, while the colours are still the old ones.
        QVERIFY(tokens->animating());
        QCOMPARE(tokens->themeId(), QStringLiteral("ostrevan"));
        QCOMPARE(argb(tokens->pageBackground()), argb(from));
        const QColor to = hex("#FFF8F0");

        bool sawMiddle = false;
        while (tokens->animating()) {
            // qWait() runs the event loop, without which the animation would not advance and the
            // loop would not end.
            QTest::qWait(20); // the animation looked at frame by frame
            // Progress and colour are read with no event loop in between, so they belong to the
            // same frame. Readings at 0 or 1 are skipped, since the ends say nothing about the
            // path.
            const double p = tokens->progress();
            if (p <= 0.0 || p >= 1.0)
                continue;
            // From #000000 to #FFF8F0 at progress 0.5, red should be near 127.5 and blue near 120.
            // The margin of 1 covers rounding to whole channel values.
            const QColor c = tokens->pageBackground();
            // Linear: each channel at the same fraction of its way.
            QVERIFY(qAbs(c.red() - (from.red() + (to.red() - from.red()) * p)) <= 1.0);
            QVERIFY(qAbs(c.blue() - (from.blue() + (to.blue() - from.blue()) * p)) <= 1.0);
            sawMiddle = true;
        }
        // The limit is a little under 200 ms, to allow for timers that are not exact to the
        // millisecond.
        QVERIFY(clock.elapsed() >= 190);
        // Without one reading between the ends, the linearity checks would not have run at all and
        // the test would pass without testing them.
        QVERIFY(sawMiddle);
        QCOMPARE(argb(tokens->pageBackground()), argb(to));
        // A second colour is checked at the end, so that the page background is not the one token
        // known to arrive.
        QCOMPARE(argb(tokens->buttonBackground()), argb(hex("#D84315")));
        // Detaches the tokens from the manager while both still exist.
        tokens->setManager(nullptr);
    }
};

VERTA_TEST_CLASS(TstThemes)
#include "tst_themes.moc"
