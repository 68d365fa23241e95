/*
 * Follows a theme manager and fades the colour tokens from one theme to the next. setManager()
 * connects the manager's changed signal to followManager(), which passes the theme to switchTo();
 * that freezes the shown colours as the starting point and restarts a 0 to 1 animation. Each tick
 * stores m_progress and emits tokensChanged, upon which the getters compute their colours anew
 * through shown() and mix().
 */
#include "presentation/theme/theme_singleton.h"

#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_providers.h"
#include "platform/state/app_container.h"

#include <QEasingCurve>
#include <QJSEngine>
#include <QVariantAnimation>
#include <cmath>

namespace verta::theme {

namespace {
// Blends each channel, alpha included, and rounds to the nearest whole value: from 200 to 100 at t
// = 0.25 gives 175.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto lerp = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()), lerp(from.blue(), to.blue()),
                  lerp(from.alpha(), to.alpha()));
}
} // namespace

ThemeTokens::ThemeTokens(std::shared_ptr<AppThemeManager> manager, QObject *parent)
    : QObject(parent), m_givenManager(std::move(manager)), m_from(AppTheme::vertaVitrineDarkTheme()), m_target(m_from),
      m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // A value reported while the animation is not running is ignored, so it cannot overwrite
        // the m_progress set by switchTo() or by the finished handler.
        if (m_animation->state() != QAbstractAnimation::Running)
            return;
        m_progress = value.toDouble();
        Q_EMIT tokensChanged();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        m_from = m_target;
        Q_EMIT tokensChanged();
        Q_EMIT animatingChanged();
    });
    if (m_givenManager)
        setManager(m_givenManager.get());
}

ThemeTokens *ThemeTokens::create(QQmlEngine *, QJSEngine *)
{
    ThemeTokens *object = app::appContainer().read(themeTokensProvider).get();
    object->manager();
    // The object belongs to the provider's shared_ptr; without this the QML engine could delete it
    // as well. The raw pointer is valid only while that shared_ptr is held elsewhere.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

AppThemeManager *ThemeTokens::manager()
{
    if (!m_manager) {
        if (!m_ownManager)
            m_ownManager = new AppThemeManager(this);
        setManager(m_ownManager);
    }
    return m_manager;
}

void ThemeTokens::setManager(AppThemeManager *manager)
{
    if (m_manager == manager)
        return;
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager) {
        connect(m_manager, &AppThemeManager::changed, this, &ThemeTokens::followManager);
        followManager();
    }
    Q_EMIT managerChanged();
}

void ThemeTokens::followManager()
{
    if (m_manager)
        switchTo(m_manager->theme());
}

bool ThemeTokens::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ThemeTokens::switchTo(const AppThemeData &theme)
{
    if (theme.id == m_target.id)
        return;
    // Start from what is on screen now, also in the middle of a switch.
    AppThemeData from = m_target;
    // Must come before m_from, m_target and m_progress change, as shown() reads all three. If red
    // stands at 100 halfway from 0 to 200, a switch to 40 starts at 100.
    for (QColor AppThemeData::*token : kThemeColorTokens)
        from.*token = shown(token);
    const bool wasAnimating = animating();
    // Stopping before the end does not emit finished(), so the handler that settles m_from and
    // m_progress does not run here.
    m_animation->stop();
    m_from = from;
    m_target = theme;
    m_progress = 0.0;
    m_animation->start();
    Q_EMIT tokensChanged();
    if (!wasAnimating)
        Q_EMIT animatingChanged();
}

QColor ThemeTokens::shown(QColor AppThemeData::*token) const
{
    if (m_progress >= 1.0)
        return m_target.*token;
    return mix(m_from.*token, m_target.*token, m_progress);
}

} // namespace verta::theme
