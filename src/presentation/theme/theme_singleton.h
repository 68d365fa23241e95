/*
 * Supplies QML with the active theme's colours, sizes and weights, and lets the colours fade when
 * the theme changes. The manager's changed signal leads to followManager() and on to switchTo(),
 * which records the shown colours in m_from and the new theme in m_target and starts m_animation,
 * whose ticks move m_progress. The colour getters blend the two themes by m_progress, while the
 * id, the dark flag, sizes and weights come straight from m_target. Token getters store nothing,
 * so a binding picks up a new value when tokensChanged makes it read again.
 */
#pragma once

#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_manager.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

// Forward declarations are enough here, since this header uses the three types through pointers
// alone.
class QQmlEngine;
class QJSEngine;
class QVariantAnimation;

namespace verta::theme {

// The active theme's tokens for QML (the singleton `Theme`, the application container's
// themeTokensProvider). It follows one AppThemeManager (the one it was made with, else one of its
// own made at first use) and, when the theme changes, moves every
// colour token from the shown colour to the new one over 200 ms on a linear curve, so whatever
// binds to a token animates with it. Sizes and weights switch at once.
class ThemeTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(verta::theme::AppThemeManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(QString themeId READ themeId NOTIFY tokensChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY tokensChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY tokensChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY tokensChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY tokensChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY tokensChanged)
    Q_PROPERTY(QColor error READ error NOTIFY tokensChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY tokensChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY tokensChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY tokensChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY tokensChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY tokensChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY tokensChanged)
    Q_PROPERTY(QColor background READ background NOTIFY tokensChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor tabIndicator READ tabIndicator NOTIFY tokensChanged)
    Q_PROPERTY(QColor tabDivider READ tabDivider NOTIFY tokensChanged)
    Q_PROPERTY(QColor tabSelectedLabel READ tabSelectedLabel NOTIFY tokensChanged)
    Q_PROPERTY(QColor tabUnselectedLabel READ tabUnselectedLabel NOTIFY tokensChanged)
    Q_PROPERTY(QColor tabOverlay READ tabOverlay NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarBackground READ navigationBarBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarIndicator READ navigationBarIndicator NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarLabelSelected READ navigationBarLabelSelected NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarLabelUnselected READ navigationBarLabelUnselected NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarIconSelected READ navigationBarIconSelected NOTIFY tokensChanged)
    Q_PROPERTY(QColor navigationBarIconUnselected READ navigationBarIconUnselected NOTIFY tokensChanged)
    Q_PROPERTY(QColor buttonBackground READ buttonBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor buttonForeground READ buttonForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor buttonPressedBackground READ buttonPressedBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor buttonDisabledForeground READ buttonDisabledForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor outlinedButtonBorder READ outlinedButtonBorder NOTIFY tokensChanged)
    Q_PROPERTY(QColor outlinedButtonForeground READ outlinedButtonForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor textButtonForeground READ textButtonForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor pressedOverlay READ pressedOverlay NOTIFY tokensChanged)
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY tokensChanged)
    Q_PROPERTY(QColor inputLabel READ inputLabel NOTIFY tokensChanged)
    Q_PROPERTY(QColor inputBorder READ inputBorder NOTIFY tokensChanged)
    Q_PROPERTY(QColor inputFocusedBorder READ inputFocusedBorder NOTIFY tokensChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY tokensChanged)
    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY tokensChanged)
    Q_PROPERTY(QColor chipSelected READ chipSelected NOTIFY tokensChanged)
    Q_PROPERTY(QColor chipCheckmark READ chipCheckmark NOTIFY tokensChanged)
    Q_PROPERTY(QColor chipBorder READ chipBorder NOTIFY tokensChanged)
    Q_PROPERTY(QColor chipLabel READ chipLabel NOTIFY tokensChanged)
    Q_PROPERTY(QColor chipSecondaryLabel READ chipSecondaryLabel NOTIFY tokensChanged)
    Q_PROPERTY(QColor textTitle READ textTitle NOTIFY tokensChanged)
    Q_PROPERTY(QColor textBody READ textBody NOTIFY tokensChanged)
    Q_PROPERTY(QColor textBodyMedium READ textBodyMedium NOTIFY tokensChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY tokensChanged)
    Q_PROPERTY(QColor snackBarBackground READ snackBarBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor snackBarForeground READ snackBarForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor sheetBackground READ sheetBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY tokensChanged)
    Q_PROPERTY(QColor badgeBackground READ badgeBackground NOTIFY tokensChanged)
    Q_PROPERTY(QColor badgeForeground READ badgeForeground NOTIFY tokensChanged)
    Q_PROPERTY(QColor callAccent READ callAccent NOTIFY tokensChanged)
    Q_PROPERTY(QColor onCallAccent READ onCallAccent NOTIFY tokensChanged)
    Q_PROPERTY(qreal navigationBarHeight READ navigationBarHeight NOTIFY tokensChanged)
    Q_PROPERTY(int navigationLabelWeightSelected READ navigationLabelWeightSelected NOTIFY tokensChanged)
    Q_PROPERTY(int navigationLabelWeightUnselected READ navigationLabelWeightUnselected NOTIFY tokensChanged)
    Q_PROPERTY(qreal appBarTitleSize READ appBarTitleSize NOTIFY tokensChanged)
    Q_PROPERTY(int appBarTitleWeight READ appBarTitleWeight NOTIFY tokensChanged)
    Q_PROPERTY(qreal titleSize READ titleSize NOTIFY tokensChanged)
    Q_PROPERTY(int titleWeight READ titleWeight NOTIFY tokensChanged)
    Q_PROPERTY(qreal bodyLargeSize READ bodyLargeSize NOTIFY tokensChanged)
    Q_PROPERTY(qreal bodyMediumSize READ bodyMediumSize NOTIFY tokensChanged)
    Q_PROPERTY(qreal bodySmallSize READ bodySmallSize NOTIFY tokensChanged)
    Q_PROPERTY(qreal labelSize READ labelSize NOTIFY tokensChanged)
    Q_PROPERTY(qreal navigationLabelSize READ navigationLabelSize NOTIFY tokensChanged)
    Q_PROPERTY(qreal buttonRadius READ buttonRadius NOTIFY tokensChanged)
    Q_PROPERTY(qreal outlinedBorderWidth READ outlinedBorderWidth NOTIFY tokensChanged)
    Q_PROPERTY(qreal cardRadius READ cardRadius NOTIFY tokensChanged)
    Q_PROPERTY(qreal inputRadius READ inputRadius NOTIFY tokensChanged)
    Q_PROPERTY(qreal inputBorderWidth READ inputBorderWidth NOTIFY tokensChanged)
    Q_PROPERTY(qreal inputFocusedBorderWidth READ inputFocusedBorderWidth NOTIFY tokensChanged)

public:
    // The length of one switch in milliseconds. The animation and animationDuration() share it, so
    // QML that times its own motion by that property keeps pace with the colours. An interrupting
    // switch gets the full time again: one that starts 120 ms into another ends 200 ms later, not
    // 80.
    static constexpr int kAnimationMs = 200;

    // No default: a type QML could make by itself would be made so, and create() passed over.
    explicit ThemeTokens(std::shared_ptr<AppThemeManager> manager, QObject *parent = nullptr);

    // The QML singleton: the tokens of the application's container (themeTokensProvider in
    // theme_providers.h), owned by C++.
    static ThemeTokens *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The manager followed; one of its own is made when none was given.
    AppThemeManager *manager();
    // Drops the old manager's signals, takes over the new one's current theme with a fade and
    // emits managerChanged; passing the manager already followed does nothing. Null stops the
    // following and keeps the last theme, until the next manager() call puts an own manager in
    // place. The pointer is not owned, so whoever passes it must keep the manager alive.
    void setManager(AppThemeManager *manager);

    // The theme being switched to (or shown, once the switch is over).
    const AppThemeData &target() const { return m_target; }
    // Taken from the theme data, not from the manager's appThemeId(). It is the new theme's id
    // from the first tokensChanged of a switch, while the colours still look like the old theme.
    QString themeId() const { return m_target.id; }
    // Flips in one step at the start of a switch, so for the length of the fade it describes the
    // theme to come and not the colours on screen.
    bool dark() const { return m_target.dark; }
    // Asks the animation itself rather than comparing m_progress, so it is true as soon as a
    // switch has started. It has its own signal because it changes at the ends of a fade, whereas
    // tokensChanged comes with each tick.
    bool animating() const;
    int animationDuration() const { return kAnimationMs; }
    // How far the current switch has come, 0..1 (1 when none runs).
    double progress() const { return m_progress; }

    // The colour getters, down to onCallAccent(), hand a pointer to member to shown(), which keeps
    // the fading rule in one place. With m_progress at 0.25, a channel going from 40 to 80 reads
    // 50; at rest the target's colour is returned as it is. A new colour token needs a field in
    // AppThemeData, an entry in kThemeColorTokens (without it a switch begun in mid-fade would
    // start from the old target's colour instead of the shown one), a getter here and a Q_PROPERTY
    // notifying through tokensChanged.
    QColor primary() const { return shown(&AppThemeData::primary); }
    QColor onPrimary() const { return shown(&AppThemeData::onPrimary); }
    QColor secondary() const { return shown(&AppThemeData::secondary); }
    QColor onSecondary() const { return shown(&AppThemeData::onSecondary); }
    QColor error() const { return shown(&AppThemeData::error); }
    QColor onError() const { return shown(&AppThemeData::onError); }
    QColor errorContainer() const { return shown(&AppThemeData::errorContainer); }
    QColor onErrorContainer() const { return shown(&AppThemeData::onErrorContainer); }
    QColor surface() const { return shown(&AppThemeData::surface); }
    QColor onSurface() const { return shown(&AppThemeData::onSurface); }
    QColor outline() const { return shown(&AppThemeData::outline); }
    QColor background() const { return shown(&AppThemeData::background); }
    QColor onBackground() const { return shown(&AppThemeData::onBackground); }
    QColor pageBackground() const { return shown(&AppThemeData::pageBackground); }
    QColor appBarBackground() const { return shown(&AppThemeData::appBarBackground); }
    QColor appBarForeground() const { return shown(&AppThemeData::appBarForeground); }
    QColor tabIndicator() const { return shown(&AppThemeData::tabIndicator); }
    QColor tabDivider() const { return shown(&AppThemeData::tabDivider); }
    QColor tabSelectedLabel() const { return shown(&AppThemeData::tabSelectedLabel); }
    QColor tabUnselectedLabel() const { return shown(&AppThemeData::tabUnselectedLabel); }
    // The blend covers alpha too, so where two themes give this overlay different opacities, the
    // opacity fades along with the colour.
    QColor tabOverlay() const { return shown(&AppThemeData::tabOverlay); }
    QColor navigationBarBackground() const { return shown(&AppThemeData::navigationBarBackground); }
    QColor navigationBarIndicator() const { return shown(&AppThemeData::navigationBarIndicator); }
    // Selected and unselected states are separate tokens blended by the same m_progress. An item
    // selected in mid-fade therefore switches to a colour at the same point of the fade as
    // everything around it.
    QColor navigationBarLabelSelected() const { return shown(&AppThemeData::navigationBarLabelSelected); }
    QColor navigationBarLabelUnselected() const { return shown(&AppThemeData::navigationBarLabelUnselected); }
    QColor navigationBarIconSelected() const { return shown(&AppThemeData::navigationBarIconSelected); }
    QColor navigationBarIconUnselected() const { return shown(&AppThemeData::navigationBarIconUnselected); }
    QColor buttonBackground() const { return shown(&AppThemeData::buttonBackground); }
    QColor buttonForeground() const { return shown(&AppThemeData::buttonForeground); }
    QColor buttonPressedBackground() const { return shown(&AppThemeData::buttonPressedBackground); }
    QColor buttonDisabledForeground() const { return shown(&AppThemeData::buttonDisabledForeground); }
    QColor outlinedButtonBorder() const { return shown(&AppThemeData::outlinedButtonBorder); }
    QColor outlinedButtonForeground() const { return shown(&AppThemeData::outlinedButtonForeground); }
    QColor textButtonForeground() const { return shown(&AppThemeData::textButtonForeground); }
    QColor pressedOverlay() const { return shown(&AppThemeData::pressedOverlay); }
    QColor inputFill() const { return shown(&AppThemeData::inputFill); }
    QColor inputLabel() const { return shown(&AppThemeData::inputLabel); }
    QColor inputBorder() const { return shown(&AppThemeData::inputBorder); }
    QColor inputFocusedBorder() const { return shown(&AppThemeData::inputFocusedBorder); }
    QColor divider() const { return shown(&AppThemeData::divider); }
    QColor cardBackground() const { return shown(&AppThemeData::cardBackground); }
    QColor cardBorder() const { return shown(&AppThemeData::cardBorder); }
    QColor chipSelected() const { return shown(&AppThemeData::chipSelected); }
    QColor chipCheckmark() const { return shown(&AppThemeData::chipCheckmark); }
    QColor chipBorder() const { return shown(&AppThemeData::chipBorder); }
    QColor chipLabel() const { return shown(&AppThemeData::chipLabel); }
    QColor chipSecondaryLabel() const { return shown(&AppThemeData::chipSecondaryLabel); }
    QColor textTitle() const { return shown(&AppThemeData::textTitle); }
    QColor textBody() const { return shown(&AppThemeData::textBody); }
    QColor textBodyMedium() const { return shown(&AppThemeData::textBodyMedium); }
    QColor textMuted() const { return shown(&AppThemeData::textMuted); }
    QColor snackBarBackground() const { return shown(&AppThemeData::snackBarBackground); }
    QColor snackBarForeground() const { return shown(&AppThemeData::snackBarForeground); }
    QColor sheetBackground() const { return shown(&AppThemeData::sheetBackground); }
    QColor scrim() const { return shown(&AppThemeData::scrim); }
    QColor badgeBackground() const { return shown(&AppThemeData::badgeBackground); }
    QColor badgeForeground() const { return shown(&AppThemeData::badgeForeground); }
    QColor callAccent() const { return shown(&AppThemeData::callAccent); }
    QColor onCallAccent() const { return shown(&AppThemeData::onCallAccent); }
    // From here on the getters read m_target directly. Layout takes the new measures with the
    // first tokensChanged of a switch and does not pass through in-between sizes on each tick.
    // Later ticks notify these properties as well, since the signal is shared, but the value read
    // is then unchanged.
    qreal navigationBarHeight() const { return m_target.navigationBarHeight; }
    // Both weights come from one theme at any moment, because switchTo() replaces m_target as a
    // whole before it emits.
    int navigationLabelWeightSelected() const { return m_target.navigationLabelWeightSelected; }
    int navigationLabelWeightUnselected() const { return m_target.navigationLabelWeightUnselected; }
    qreal appBarTitleSize() const { return m_target.appBarTitleSize; }
    int appBarTitleWeight() const { return m_target.appBarTitleWeight; }
    qreal titleSize() const { return m_target.titleSize; }
    int titleWeight() const { return m_target.titleWeight; }
    qreal bodyLargeSize() const { return m_target.bodyLargeSize; }
    qreal bodyMediumSize() const { return m_target.bodyMediumSize; }
    qreal bodySmallSize() const { return m_target.bodySmallSize; }
    qreal labelSize() const { return m_target.labelSize; }
    qreal navigationLabelSize() const { return m_target.navigationLabelSize; }
    qreal buttonRadius() const { return m_target.buttonRadius; }
    // Widths jump while the matching colours, such as outlinedButtonBorder(), are still fading: a
    // border first takes its new thickness in the old colour and then changes colour.
    qreal outlinedBorderWidth() const { return m_target.outlinedBorderWidth; }
    qreal cardRadius() const { return m_target.cardRadius; }
    qreal inputRadius() const { return m_target.inputRadius; }
    qreal inputBorderWidth() const { return m_target.inputBorderWidth; }
    qreal inputFocusedBorderWidth() const { return m_target.inputFocusedBorderWidth; }
Q_SIGNALS:
    // Emitted after the new manager's theme has been handed to switchTo(), so a handler already
    // finds target() up to date. Reading manager() can emit it too, when that read has to make an
    // own manager.
    void managerChanged();
    // One signal for all tokens: sent when a switch starts, on each running tick and once at the
    // end, and each time every bound token is read again. The last one is sent after m_progress
    // has become 1, so the final read gives the exact target colours.
    void tokensChanged();
    // Sent when a switch starts from rest and when it finishes. A switch that interrupts another
    // sends none at its start, since animating() was true before and is true after.
    void animatingChanged();

private:
    // Called for the manager's `changed` and by setManager() for a theme that is already active.
    // The manager also emits `changed` when the theme has stayed the same; switchTo() filters
    // those calls out.
    void followManager();
    // Compares themes by id alone: a call with the id of m_target neither restarts a running fade
    // nor takes up colours that differ under the same id. Any other theme starts a new fade from
    // what is shown at that moment.
    void switchTo(const AppThemeData &theme);
    // Returns the target's colour once m_progress has reached 1 and otherwise the blend of m_from
    // and m_target, computed afresh on each call.
    QColor shown(QColor AppThemeData::*token) const;

    // The manager followed, not owned. The QPointer becomes null by itself when that manager is
    // destroyed, so followManager() tests it and manager() then falls back to an own one.
    QPointer<AppThemeManager> m_manager;
    // Made by manager() at most once, as a child of this object, which deletes it. It is kept when
    // setManager() moves to another manager and is used again if manager() later finds none
    // followed.
    AppThemeManager *m_ownManager = nullptr;
    // Keeps the manager given to the constructor alive as long as this object, even after
    // setManager() has moved on to another. Null when none was given.
    std::shared_ptr<AppThemeManager> m_givenManager;
    // The colours a switch starts from. After an interrupted fade these are blends that belong to
    // no single theme; once a switch is over it equals m_target. It must stay declared before
    // m_target: the constructor initialises m_target from it, and members are initialised in order
    // of declaration.
    AppThemeData m_from;
    // The theme last switched to, set at the start of the fade, and the one whose id decides
    // whether a further switch is needed.
    AppThemeData m_target;
    // Starts at 1, so before the first switch shown() returns m_target's colours without blending.
    // switchTo() sets it to 0 and the animation brings it back to 1.
    double m_progress = 1.0;
    // A child of this object. It animates the progress from 0.0 to 1.0 rather than a colour, so
    // one animation serves all colour tokens and they move in step.
    QVariantAnimation *m_animation = nullptr;
};

} // namespace verta::theme
