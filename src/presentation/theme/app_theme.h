#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

namespace verta::theme {

// The colour roles of a theme's scheme. `outline` is absent in the race themes. The error
// container and the colour on it are the error's hue at the tones of the scheme's brightness
// (errorContainerTones).
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor errorContainer, onErrorContainer;
    QColor surface, onSurface;
    std::optional<QColor> outline;
    QColor background, onBackground;

    // The outline colour, or the on-background colour when the scheme has none.
    QColor effectiveOutline() const { return outline.value_or(onBackground); }
};

// Everything a view draws with: the scheme and the colours and sizes of each kind of control.
// Colours carry their opacity in the alpha channel.
struct AppThemeData {
    QString id;
    ColorScheme scheme;
    bool dark = false;

    // The scheme's roles
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    // The outline colour (on-background when the scheme has none)
    QColor outline;
    QColor background;
    QColor onBackground;
    // Page background
    QColor pageBackground;
    // App bar
    QColor appBarBackground;
    QColor appBarForeground;
    // Tabs on the app bar
    QColor tabIndicator;
    QColor tabDivider;
    QColor tabSelectedLabel;
    QColor tabUnselectedLabel;
    // Pressed or hovered tab
    QColor tabOverlay;
    // Bottom navigation bar
    QColor navigationBarBackground;
    QColor navigationBarIndicator;
    QColor navigationBarLabelSelected;
    QColor navigationBarLabelUnselected;
    QColor navigationBarIconSelected;
    QColor navigationBarIconUnselected;
    // Filled and elevated buttons (every state, disabled included)
    QColor buttonBackground;
    QColor buttonForeground;
    QColor buttonPressedBackground;
    QColor buttonDisabledForeground;
    // Outlined buttons
    QColor outlinedButtonBorder;
    QColor outlinedButtonForeground;
    // Text buttons
    QColor textButtonForeground;
    // Drawn over a pressed control
    QColor pressedOverlay;
    // Input fields
    QColor inputFill;
    QColor inputLabel;
    QColor inputBorder;
    QColor inputFocusedBorder;
    // Dividers
    QColor divider;
    // Cards and tiles
    QColor cardBackground;
    QColor cardBorder;
    // Chips
    QColor chipSelected;
    QColor chipCheckmark;
    QColor chipBorder;
    QColor chipLabel;
    QColor chipSecondaryLabel;
    // Text: large title
    QColor textTitle;
    // Large body
    QColor textBody;
    // Medium body
    QColor textBodyMedium;
    // Small body and hints
    QColor textMuted;
    // Snack bar
    QColor snackBarBackground;
    QColor snackBarForeground;
    // Bottom sheets and dialogs
    QColor sheetBackground;
    // Behind modal sheets and dialogs
    QColor scrim;
    // Badges
    QColor badgeBackground;
    QColor badgeForeground;
    // Call screens: accent and content on it
    QColor callAccent;
    QColor onCallAccent;

    // Sizes (pixels) and font weights
    qreal navigationBarHeight = 0;
    int navigationLabelWeightSelected = 0;
    int navigationLabelWeightUnselected = 0;
    qreal appBarTitleSize = 0;
    int appBarTitleWeight = 0;
    qreal titleSize = 0;
    int titleWeight = 0;
    qreal bodyLargeSize = 0;
    qreal bodyMediumSize = 0;
    qreal bodySmallSize = 0;
    qreal labelSize = 0;
    qreal navigationLabelSize = 0;
    qreal buttonRadius = 0;
    qreal outlinedBorderWidth = 0;
    qreal cardRadius = 0;
    qreal inputRadius = 0;
    qreal inputBorderWidth = 0;
    qreal inputFocusedBorderWidth = 0;
};

// The colour tokens of AppThemeData, in one list (the animated switch interpolates them all).
inline constexpr std::array<QColor AppThemeData::*, 59> kThemeColorTokens{
    &AppThemeData::primary,
    &AppThemeData::onPrimary,
    &AppThemeData::secondary,
    &AppThemeData::onSecondary,
    &AppThemeData::error,
    &AppThemeData::onError,
    &AppThemeData::errorContainer,
    &AppThemeData::onErrorContainer,
    &AppThemeData::surface,
    &AppThemeData::onSurface,
    &AppThemeData::outline,
    &AppThemeData::background,
    &AppThemeData::onBackground,
    &AppThemeData::pageBackground,
    &AppThemeData::appBarBackground,
    &AppThemeData::appBarForeground,
    &AppThemeData::tabIndicator,
    &AppThemeData::tabDivider,
    &AppThemeData::tabSelectedLabel,
    &AppThemeData::tabUnselectedLabel,
    &AppThemeData::tabOverlay,
    &AppThemeData::navigationBarBackground,
    &AppThemeData::navigationBarIndicator,
    &AppThemeData::navigationBarLabelSelected,
    &AppThemeData::navigationBarLabelUnselected,
    &AppThemeData::navigationBarIconSelected,
    &AppThemeData::navigationBarIconUnselected,
    &AppThemeData::buttonBackground,
    &AppThemeData::buttonForeground,
    &AppThemeData::buttonPressedBackground,
    &AppThemeData::buttonDisabledForeground,
    &AppThemeData::outlinedButtonBorder,
    &AppThemeData::outlinedButtonForeground,
    &AppThemeData::textButtonForeground,
    &AppThemeData::pressedOverlay,
    &AppThemeData::inputFill,
    &AppThemeData::inputLabel,
    &AppThemeData::inputBorder,
    &AppThemeData::inputFocusedBorder,
    &AppThemeData::divider,
    &AppThemeData::cardBackground,
    &AppThemeData::cardBorder,
    &AppThemeData::chipSelected,
    &AppThemeData::chipCheckmark,
    &AppThemeData::chipBorder,
    &AppThemeData::chipLabel,
    &AppThemeData::chipSecondaryLabel,
    &AppThemeData::textTitle,
    &AppThemeData::textBody,
    &AppThemeData::textBodyMedium,
    &AppThemeData::textMuted,
    &AppThemeData::snackBarBackground,
    &AppThemeData::snackBarForeground,
    &AppThemeData::sheetBackground,
    &AppThemeData::scrim,
    &AppThemeData::badgeBackground,
    &AppThemeData::badgeForeground,
    &AppThemeData::callAccent,
    &AppThemeData::onCallAccent,
};

// Colour from hue (degrees), saturation and lightness (percent), opaque; each channel rounded
// from the 0-255 scale.
QColor hsl(double hue, double saturation, double lightness);
// `color` at the given tone (0 black .. 100 white, the CIELAB lightness), keeping its CIELAB hue
// and as much of its chroma as sRGB holds at that tone.
QColor atTone(const QColor &color, double tone);
// The CIELAB lightness of a colour, 0..100.
double toneOf(const QColor &color);
// The contrast ratio of two opaque colours (1..21), from their relative luminance.
double contrastRatio(const QColor &a, const QColor &b);
// Sets the scheme's error container (tone 90 in a light scheme, 30 in a dark one) and the colour
// on it (tone 10 and 90) from its error colour.
void errorContainerTones(ColorScheme &scheme);
// `color` with the given opacity (0..1), the alpha rounded from the 0-255 scale.
QColor withOpacity(const QColor &color, double opacity);

struct BrakmoorBrandColors {
    // The colours of the default dark showcase theme.
    static ColorScheme vertaVitrineDarkColorScheme();
    // The destructive red, #EF4444.
    static QColor destructive();
};

struct AppTheme {
    // The default theme: dark showcase in gold and black.
    static AppThemeData vertaVitrineDarkTheme();
};

// The race themes, each built from its primary, secondary and surface colour.
struct VertaRaceThemes {
    static AppThemeData ostrevan();
    static AppThemeData pallumet();
    static AppThemeData ulvenar();
    static AppThemeData nerrowin();
    static AppThemeData essardin();
    static AppThemeData zobrenna();
    static AppThemeData ildrasse();
};

// The shared rounded shape of buttons, chips and indicators.
struct VertaButtonShapes {
    static constexpr double borderRadius = 8;
};

// The accent of the call screens: the theme's primary colour.
struct ThemeCallAccent {
    static QColor accent(const AppThemeData &theme) { return theme.scheme.primary; }
};

} // namespace verta::theme
