/*
 * Builds the complete colour and size tables of the themes and supplies the colour arithmetic
 * behind them. A theme starts as a ColorScheme, whose error container colours are derived through
 * CIELAB; fillSchemeTokens copies the roles into an AppThemeData, and the builder then adds or
 * overrides the tokens of each control. The race themes share one such builder, while the default
 * theme sets its own values. The functions keep no state, so each call builds a fresh theme.
 */
#include "presentation/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace verta::theme {

namespace {

QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// Maps 0..1 to 0..255, rounding to nearest: 0.38 gives 96.9, so 97. The clamp absorbs values
// slightly out of range, which the CIELAB conversion can produce.
int channel(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// CIELAB under the D65 white, from and to sRGB.
struct Lab {
    double l = 0, a = 0, b = 0;
};
// Light intensities before gamma encoding. Components may lie outside 0..1 when a CIELAB colour
// has no sRGB equivalent, and inGamut depends on seeing them unclamped.
struct LinearRgb {
    double r = 0, g = 0, b = 0;
};

constexpr double kWhiteX = 0.95047;
constexpr double kWhiteZ = 1.08883;
// The point where the cube root gives way to a straight line. Both branches meet there: the cube
// root of epsilon is 6/29, and kappa times epsilon is 8, so (8 + 16) / 116 is 6/29 too. Changing
// one constant alone would open a jump in the curve.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

double linearized(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The inverse of linearized. Slightly negative input takes the straight branch, so pow is not
// given a negative base.
double gammaEncoded(double channel)
{
    return channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1.0 / 2.4) - 0.055;
}

LinearRgb linearRgb(const QColor &color)
{
    return {linearized(color.redF()), linearized(color.greenF()), linearized(color.blueF())};
}

// The weights add up to 1, so white has luminance 1. This is also the Y of the XYZ conversion,
// which is why toLab needs no white divisor for it.
double luminance(const LinearRgb &c)
{
    return 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
}

double labF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    // The limit is tested on the cube, the value about to be returned, so the branch chosen
    // matches the one labF took.
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (116.0 * f - 16.0) / kLabKappa;
}

Lab toLab(const QColor &color)
{
    const LinearRgb c = linearRgb(color);
    const double x = 0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b;
    const double y = luminance(c);
    const double z = 0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b;
    const double fx = labF(x / kWhiteX);
    const double fy = labF(y);
    const double fz = labF(z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

LinearRgb fromLab(const Lab &lab)
{
    // Undoes toLab from the lightness outwards: l = 50 gives fy = 66 / 116, about 0.569, and y
    // about 0.184. The a and b offsets are then applied around fy, with the same factors 500 and
    // 200.
    const double fy = (lab.l + 16.0) / 116.0;
    const double x = kWhiteX * labFInverse(fy + lab.a / 500.0);
    const double y = labFInverse(fy);
    const double z = kWhiteZ * labFInverse(fy - lab.b / 200.0);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const LinearRgb &c)
{
    // Tolerates the rounding error of the matrices, which could otherwise reject colours lying
    // exactly on the edge of sRGB.
    constexpr double slack = 1e-7;
    const auto inside = [](double v) { return v >= -slack && v <= 1.0 + slack; };
    return inside(c.r) && inside(c.g) && inside(c.b);
}

// The colours every theme derives the same way from its scheme.
void fillSchemeTokens(AppThemeData &t)
{
    // Refers to the theme's own scheme, which must therefore be set before the call. Colour tokens
    // not assigned here remain invalid QColors until the theme's builder sets them.
    const ColorScheme &s = t.scheme;
    t.dark = s.dark;
    t.primary = s.primary;
    t.onPrimary = s.onPrimary;
    t.secondary = s.secondary;
    t.onSecondary = s.onSecondary;
    t.error = s.error;
    t.onError = s.onError;
    t.errorContainer = s.errorContainer;
    t.onErrorContainer = s.onErrorContainer;
    t.surface = s.surface;
    t.onSurface = s.onSurface;
    t.outline = s.effectiveOutline();
    t.background = s.background;
    t.onBackground = s.onBackground;
    t.pageBackground = s.surface;
    t.textButtonForeground = s.primary;
    t.buttonDisabledForeground = withOpacity(s.onSurface, 0.38);
    t.pressedOverlay = withOpacity(s.onSurface, 0.10);
    // The snack bar swaps the content and surface colours, so it stands out from the page in light
    // and dark themes alike.
    t.snackBarBackground = s.onSurface;
    t.snackBarForeground = s.surface;
    t.scrim = withOpacity(rgb(0xFF000000), 0.5);
    t.badgeBackground = s.error;
    t.badgeForeground = s.onError;
    t.callAccent = s.primary;
    t.onCallAccent = s.onPrimary;

    t.bodyLargeSize = 16;
    t.bodyMediumSize = 14;
    t.bodySmallSize = 12;
    t.labelSize = 14;
    t.navigationLabelSize = 12;
    t.buttonRadius = VertaButtonShapes::borderRadius;
    t.outlinedBorderWidth = 1.5;
    t.cardRadius = 12;
    t.inputRadius = 4;
    t.inputBorderWidth = 1;
    t.inputFocusedBorderWidth = 2;
    t.titleSize = 22;
    t.titleWeight = 400;
    t.appBarTitleSize = 22;
    t.appBarTitleWeight = 400;
}

// Tabs on the app bar drawn in the app bar's foreground colour.
void tabsOnAppBarForeground(AppThemeData &t, const QColor &foreground)
{
    t.tabIndicator = foreground;
    t.tabDivider = withOpacity(foreground, 0.28);
    t.tabSelectedLabel = foreground;
    t.tabUnselectedLabel = withOpacity(foreground, 0.62);
    t.tabOverlay = withOpacity(foreground, 0.08);
}

// What the race themes share; `navigationBackground` and `dark` differ between light and dark.
AppThemeData raceBase(const QString &id, const ColorScheme &s, const QColor &navigationBackground, bool dark)
{
    AppThemeData t;
    t.id = id;
    t.scheme = s;
    fillSchemeTokens(t);

    t.appBarBackground = s.primary;
    t.appBarForeground = s.onPrimary;
    tabsOnAppBarForeground(t, s.onPrimary);

    // The same colour serves selected and unselected entries, and the weights below are equal too,
    // so among these tokens only the indicator marks the selection.
    const QColor navigationContent = dark ? rgb(0xFFFFFFFF) : rgb(0xFF2A2A2A);
    t.navigationBarBackground = navigationBackground;
    t.navigationBarIndicator = withOpacity(s.primary, 0.20);
    t.navigationBarLabelSelected = navigationContent;
    t.navigationBarLabelUnselected = navigationContent;
    t.navigationBarIconSelected = navigationContent;
    t.navigationBarIconUnselected = navigationContent;
    t.navigationBarHeight = 80;
    t.navigationLabelWeightSelected = 500;
    t.navigationLabelWeightUnselected = 500;

    // No pressed colour of their own: pressed keeps the background.
    t.buttonBackground = s.primary;
    t.buttonForeground = s.onPrimary;
    t.buttonPressedBackground = s.primary;
    t.outlinedButtonBorder = s.primary;
    t.outlinedButtonForeground = s.primary;

    t.inputFill = QColor(Qt::transparent);
    t.inputLabel = withOpacity(s.onSurface, 0.75);
    t.inputBorder = withOpacity(s.onSurface, 0.5);
    t.inputFocusedBorder = s.primary;
    // Race schemes leave the outline unset, so effectiveOutline yields the on-background colour:
    // translucent black in light themes, white in dark ones.
    t.divider = withOpacity(s.effectiveOutline(), 0.2);

    // Cards lift slightly off the page towards the content colour.
    const double lift = 0.05;
    // Moves each channel 5% of the way to the content colour, so light cards darken and dark cards
    // brighten. With surface red 13 and content red 245 the result is about 13 + 232 * 0.05 =
    // 24.6.
    t.cardBackground = QColor::fromRgbF(s.surface.redF() + (s.onSurface.redF() - s.surface.redF()) * lift,
                                        s.surface.greenF() + (s.onSurface.greenF() - s.surface.greenF()) * lift,
                                        s.surface.blueF() + (s.onSurface.blueF() - s.surface.blueF()) * lift);
    t.cardBorder = withOpacity(s.effectiveOutline(), 0.12);
    // Copies the card colour, so it has to follow the mix above.
    t.sheetBackground = t.cardBackground;

    t.chipSelected = s.secondary;
    t.chipCheckmark = s.onSecondary;
    t.chipBorder = withOpacity(s.effectiveOutline(), 0.80);
    t.chipLabel = s.onSurface;
    t.chipSecondaryLabel = s.onSecondary;

    t.textTitle = s.onSurface;
    t.textBody = s.onSurface;
    t.textBodyMedium = s.onSurface;
    t.textMuted = withOpacity(s.onSurface, 0.70);
    return t;
}

AppThemeData lightRace(const QString &id, QRgb primary, QRgb secondary, QRgb surface)
{
    ColorScheme s;
    s.dark = false;
    s.primary = rgb(primary);
    s.onPrimary = rgb(0xFFFFFFFF);
    s.secondary = rgb(secondary);
    s.onSecondary = rgb(0xFF1A1A1A);
    s.error = BrakmoorBrandColors::destructive();
    s.onError = rgb(0xFFFFFFFF);
    s.surface = rgb(surface);
    s.onSurface = rgb(0xFF1A1A1A);
    s.background = rgb(0xFFFFFFFF);
    s.onBackground = rgb(0xFF000000);
    // Reads both the error colour and the dark flag, so it runs once those are set and before
    // raceBase copies the scheme.
    errorContainerTones(s);
    // The navigation bar is a translucent tint of the secondary colour, with alpha 89 of 255, so
    // its final look depends on what lies beneath it.
    return raceBase(id, s, withOpacity(s.secondary, 0.35), false);
}

AppThemeData darkRace(const QString &id, QRgb primary, QRgb secondary, QRgb surface)
{
    ColorScheme s;
    s.dark = true;
    s.primary = rgb(primary);
    s.onPrimary = rgb(0xFFFFFFFF);
    s.secondary = rgb(secondary);
    s.onSecondary = rgb(0xFF121212);
    s.error = BrakmoorBrandColors::destructive();
    s.onError = rgb(0xFFFFFFFF);
    s.surface = rgb(surface);
    s.onSurface = rgb(0xFFF5F5F5);
    s.background = rgb(0xFF121212);
    s.onBackground = rgb(0xFFFFFFFF);
    errorContainerTones(s);
    // Unlike the light themes, the bar takes the surface colour here, nearly opaque at alpha 235.
    return raceBase(id, s, withOpacity(s.surface, 0.92), true);
}

} // namespace

QColor hsl(double hue, double saturation, double lightness)
{
    // fmod keeps the sign of its input, hence the second pass: -30 becomes 330, 400 becomes 40 and
    // 360 becomes 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double s = saturation / 100.0;
    const double l = lightness / 100.0;
    // The spread between the largest and smallest channel, widest at lightness 50. For hsl(0,
    // 84.2, 60.2) it is 0.796 * 0.842, about 0.670; match is then about 0.267, giving red 239 and
    // green and blue 68.
    const double chroma = (1.0 - std::abs(2.0 * l - 1.0)) * s;
    // The middle channel rises and falls within each pair of 60-degree sectors: at hue 210, h / 60
    // is 3.5 and the result is half the chroma.
    const double secondary = chroma * (1.0 - std::abs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double match = l - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = chroma;
        g = secondary;
    } else if (h < 120) {
        r = secondary;
        g = chroma;
    } else if (h < 180) {
        g = chroma;
        b = secondary;
    } else if (h < 240) {
        g = secondary;
        b = chroma;
    } else if (h < 300) {
        r = secondary;
        b = chroma;
    } else {
        r = chroma;
        b = secondary;
    }
    return QColor(channel(r + match), channel(g + match), channel(b + match));
}

QColor atTone(const QColor &color, double tone)
{
    const Lab source = toLab(color);
    // Chroma and hue are the polar form of a and b, so the search below can reduce the chroma
    // while the hue angle stays fixed. For a grey the angle is meaningless, but its chroma is near
    // zero.
    const double chroma = std::hypot(source.a, source.b);
    const double hue = std::atan2(source.b, source.a);
    const double l = std::clamp(tone, 0.0, 100.0);
    const auto at = [&](double c) { return fromLab({l, c * std::cos(hue), c * std::sin(hue)}); };
    // The greatest chroma up to the colour's own that sRGB shows at this tone.
    double low = 0, high = chroma;
    // Bisects when the full chroma does not fit: low moves up to values that fit, high down to
    // values that don't. Forty halvings shrink a range of 100 to under 1e-10.
    if (!inGamut(at(high))) {
        for (int step = 0; step < 40; ++step) {
            const double middle = (low + high) / 2.0;
            (inGamut(at(middle)) ? low : high) = middle;
        }
        // Takes the lower bound, the side that passed the test; if no midpoint passed it is 0,
        // which leaves a grey of the requested tone.
        high = low;
    }
    const LinearRgb c = at(high);
    return QColor(channel(gammaEncoded(c.r)), channel(gammaEncoded(c.g)), channel(gammaEncoded(c.b)));
}

double toneOf(const QColor &color)
{
    return toLab(color).l;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(linearRgb(a));
    const double lb = luminance(linearRgb(b));
    // The larger luminance goes on top, so argument order does not matter. The 0.05 keeps the
    // divisor above zero: white on black gives 1.05 / 0.05 = 21. Alpha is ignored.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void errorContainerTones(ColorScheme &scheme)
{
    // Both colours come from the same error hue but lie 60 tones apart in a dark scheme and 80 in
    // a light one, which keeps text on the container readable.
    scheme.errorContainer = atTone(scheme.error, scheme.dark ? 30 : 90);
    scheme.onErrorContainer = atTone(scheme.error, scheme.dark ? 90 : 10);
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor c = color;
    // Replaces the alpha rather than multiplying it, so any translucency the colour already had is
    // lost.
    c.setAlpha(channel(opacity));
    return c;
}

ColorScheme BrakmoorBrandColors::vertaVitrineDarkColorScheme()
{
    ColorScheme s;
    s.dark = true;
    s.primary = rgb(0xFFF8AD04);
    s.onPrimary = rgb(0xFF000000);
    s.secondary = rgb(0xFF0A0A0A);
    s.onSecondary = hsl(210, 40, 98);
    s.error = hsl(0, 62.8, 30.6);
    s.onError = hsl(210, 40, 98);
    s.surface = rgb(0xFF000000);
    s.onSurface = hsl(210, 40, 98);
    // With an outline set, effectiveOutline returns this dark grey instead of the white
    // on-background colour, which keeps borders and dividers subdued.
    s.outline = rgb(0xFF1A1A1A);
    s.background = rgb(0xFF121212);
    s.onBackground = rgb(0xFFFFFFFF);
    errorContainerTones(s);
    return s;
}

QColor BrakmoorBrandColors::destructive()
{
    return hsl(0, 84.2, 60.2);
}

AppThemeData AppTheme::vertaVitrineDarkTheme()
{
    AppThemeData t;
    t.id = QStringLiteral("brakmoor");
    t.scheme = BrakmoorBrandColors::vertaVitrineDarkColorScheme();
    // Must precede the assignments below: it also sets the title sizes and weights, and run later
    // would put the app bar title back to 22 and 400.
    fillSchemeTokens(t);
    const ColorScheme &s = t.scheme;
    const QColor outline = s.effectiveOutline();
    const QColor black = rgb(0xFF000000);
    const QColor gold = rgb(0xFFF8AD04);

    t.appBarBackground = gold;
    t.appBarForeground = black;
    t.appBarTitleSize = 20;
    t.appBarTitleWeight = 600;
    tabsOnAppBarForeground(t, black);

    t.navigationBarHeight = 72;
    t.navigationBarBackground = rgb(0xFFF5F0E6);
    t.navigationBarIndicator = rgb(0xFFE8DCC8);
    t.navigationBarLabelSelected = rgb(0xFF1A1A1A);
    t.navigationBarLabelUnselected = rgb(0xFF1A1A1A);
    t.navigationBarIconSelected = rgb(0xFF1A1A1A);
    // The unselected icon fades to alpha 158 while its label keeps full colour and drops to weight
    // 400 instead.
    t.navigationBarIconUnselected = withOpacity(rgb(0xFF1A1A1A), 0.62);
    t.navigationLabelWeightSelected = 600;
    t.navigationLabelWeightUnselected = 400;

    t.buttonBackground = gold;
    t.buttonForeground = black;
    t.buttonPressedBackground = rgb(0xFFE69500);
    t.outlinedButtonBorder = gold;
    t.outlinedButtonForeground = gold;

    t.inputFill = rgb(0xFF0A0A0A);
    t.inputLabel = withOpacity(s.onSurface, 0.75);
    t.inputBorder = withOpacity(outline, 0.80);
    t.inputFocusedBorder = gold;
    t.divider = withOpacity(outline, 0.50);

    t.cardBackground = rgb(0xFF0A0A0A);
    t.cardBorder = withOpacity(outline, 0.90);
    t.sheetBackground = rgb(0xFF0A0A0A);

    t.chipSelected = gold;
    t.chipCheckmark = black;
    t.chipBorder = withOpacity(outline, 0.80);
    t.chipLabel = s.onSurface;
    t.chipSecondaryLabel = withOpacity(s.onSurface, 0.85);

    t.textTitle = s.onSurface;
    t.titleWeight = 600;
    t.textBody = s.onSurface;
    t.textBodyMedium = withOpacity(s.onSurface, 0.90);
    t.textMuted = rgb(0xFF808080);
    return t;
}

AppThemeData VertaRaceThemes::ostrevan()
{
    // Arguments after the id are primary, secondary and surface; lightRace fixes the rest, with
    // white content on the primary colour, so a replacement primary has to be dark enough for
    // white text.
    return lightRace(QStringLiteral("ostrevan"), 0xFFD84315, 0xFFFFB74D, 0xFFFFF8F0);
}
AppThemeData VertaRaceThemes::pallumet()
{
    return lightRace(QStringLiteral("pallumet"), 0xFF558B2F, 0xFF8D6E63, 0xFFF5F7F0);
}
AppThemeData VertaRaceThemes::ulvenar()
{
    return lightRace(QStringLiteral("ulvenar"), 0xFF00838F, 0xFF4DD0E1, 0xFFF0FAFA);
}
AppThemeData VertaRaceThemes::nerrowin()
{
    // Goes through darkRace, as ildrasse does, so the surface is near black and content on it near
    // white.
    return darkRace(QStringLiteral("nerrowin"), 0xFFB71C1C, 0xFFFFD54F, 0xFF1C1214);
}
AppThemeData VertaRaceThemes::essardin()
{
    return lightRace(QStringLiteral("essardin"), 0xFF1565C0, 0xFF90A4AE, 0xFFF3F6FA);
}
AppThemeData VertaRaceThemes::zobrenna()
{
    return lightRace(QStringLiteral("zobrenna"), 0xFF2E7D32, 0xFFA5D6A7, 0xFFF1F8F2);
}
AppThemeData VertaRaceThemes::ildrasse()
{
    // The surface given here also becomes the page background, the base of the card mix and the
    // navigation bar colour.
    return darkRace(QStringLiteral("ildrasse"), 0xFF0277BD, 0xFFB3E5FC, 0xFF0D1117);
}

} // namespace verta::theme
