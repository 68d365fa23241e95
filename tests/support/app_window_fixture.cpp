#include "app_window_fixture.h"

#include "app_window_fixture_items.h"
#include "platform/appinfo/build_settings_provider.h"

#include "app/app_services.h"
#include "app/launch.h"
#include "app/router/verta_router.h"
#include "auth_module.h"
#include "config/build_settings.h"
#include "core/auth/auth_service.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"

#include "await_task.h"
#include "in_memory_secure_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QtTest>

namespace verta::testing {

using namespace window_items;

AppWindowFixture::AppWindowFixture() = default;

AppWindowFixture::~AppWindowFixture()
{
    // Left to member destruction, m_connectivity would go before m_services, which still points at
    // it. stop() releases the services while that member is alive.
    stop();
}

bool AppWindowFixture::start(const QString &localeCode, std::vector<state::Override> overrides)
{
    m_server = std::make_unique<standin::StandinServer>();
    if (!m_server->listen(0)) {
        m_error = QStringLiteral("the stand-in did not listen");
        return false;
    }
    m_auth = standin::AuthModule::of(*m_server);

    // Written before the services exist, so the launch sequence already finds the language chosen.
    // With an empty localeCode neither key is written.
    auto preferences = std::make_shared<prefs::PreferenceStore>(prefsPath());
    if (!localeCode.isEmpty()) {
        preferences->setString(QStringLiteral("app_locale_code_v1"), localeCode);
        preferences->setBool(QStringLiteral("app_locale_onboarding_done_v1"), true);
    }
    m_secure = std::make_shared<securestorage::InMemorySecureStore>();
    m_connectivity.setReport({network::ConnectionKind::Wifi});

    // Fields not assigned below keep their compiled values. The server addresses can be read only
    // now that it listens, and the override takes the settings once they are all filled in.
    config::BuildSettings s = config::BuildSettings::compiled();
    s.supabaseUrl = m_server->supabaseUrl();
    s.supabaseAnonKey = QStringLiteral("test-anon-key");
    s.directusUrl = m_server->directusUrl();
    s.brakmoorWebBaseUrl = m_server->baseUrl();
    s.ecosystemApiBaseUrl = m_server->baseUrl() + QStringLiteral("/ecosystem");
    overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(s));
    app::AppServices::Options options;
    options.preferences = preferences;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    options.secureStore = m_secure;
    // An aliasing pointer with an empty owner: it refers to the member without owning it, so
    // releasing the last copy deletes nothing. The fixture must therefore outlive the services.
    options.connectivity = std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), &m_connectivity);
    options.overrides = std::move(overrides);
    m_services = std::make_unique<app::AppServices>(std::move(options));

    // The launch steps finish before any QML is loaded, and their result is handed on to the root
    // view. A failure from here on leaves the parts already built in place until stop() runs.
    const app::LaunchResult result = await(app::runLaunchSequence(app::applicationLaunchSteps(*m_services)));
    if (result.error) {
        m_error = app::launchErrorText(result.error);
        return false;
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    if (!app::showRootView(*m_engine, *m_services, result)) {
        m_error = QStringLiteral("the root view did not load");
        return false;
    }
    // value(0) yields null for an empty list and the cast yields null for a root that is not a
    // window, so both cases end in the check below.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was not shown");
        return false;
    }
    // Qt Quick gives active focus only inside an active window, and type() waits for its input to
    // have it, so being exposed is not enough.
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window)) {
        m_error = QStringLiteral("the window did not become active");
        return false;
    }
    return true;
}

std::shared_ptr<prefs::PreferenceStore> AppWindowFixture::preferences() const
{
    return m_services ? m_services->preferences() : nullptr;
}

void AppWindowFixture::stopServer()
{
    // m_auth is a plain pointer obtained from the server, so it is cleared together with it.
    m_server.reset();
    m_auth = nullptr;
}

void AppWindowFixture::stop()
{
    // Makes a repeated stop() harmless. After stopServer() the engine is still set, so the rest is
    // still torn down.
    if (!m_engine && !m_server)
        return;
    // The QML scene goes first because it was built on the services, and they go before the server
    // they talk to. m_window is a QPointer and turns null when the engine deletes its root object.
    m_engine.reset();
    m_services.reset();
    m_server.reset();
    m_auth = nullptr;
}

router::Router *AppWindowFixture::router() const
{
    return app::VertaRouter::router();
}

QString AppWindowFixture::prefsPath() const
{
    // The directory lives as long as the fixture, so a second start() on the same fixture is given
    // the same path.
    return m_dir.filePath(QStringLiteral("prefs.json"));
}

QQuickItem *AppWindowFixture::findVisible(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // Parents are tested before children and siblings in childItems() order, so with duplicate
    // names the first visible one wins. isVisible() also takes hidden ancestors into account.
    if (root->objectName() == name && root->isVisible())
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *AppWindowFixture::item(const QString &name) const
{
    return m_window ? findVisible(m_window->contentItem(), name) : nullptr;
}

QString AppWindowFixture::textOf(const QString &name) const
{
    QQuickItem *i = item(name);
    // The marker makes a failed comparison explain itself: textOf("title") gives "<title not
    // shown>" when no such item is visible.
    return i ? i->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
}

QString AppWindowFixture::labelOf(const QString &name) const
{
    QQuickItem *i = item(name);
    if (!i)
        return QStringLiteral("<%1 not shown>").arg(name);
    // Only a missing label property falls back to text; a label that exists but is empty is
    // returned empty.
    const QVariant label = i->property("label");
    return label.isValid() ? label.toString() : i->property("text").toString();
}

bool AppWindowFixture::transitionsSettled() const
{
    if (!m_window)
        return false;
    const auto items = itemsUnder(m_window->contentItem());
    for (QQuickItem *i : items) {
        // Matched by class name through the meta-object, which needs no header for the stack
        // view's C++ type.
        if (i->inherits("QQuickStackView") && i->property("busy").toBool())
            return false;
    }
    return true;
}

namespace {

// A page that shares a stack with one of the item's pages and is still shown (a page that was
// replaced lingers, visible, for a moment after its stack has stopped being busy), or none.
QQuickItem *pageShownBeside(QQuickItem *item)
{
    // Climbs all the way to the root, so with nested stacks the siblings of each enclosing page
    // are examined, not just those of the innermost one.
    for (QQuickItem *page = item; page; page = page->parentItem()) {
        if (page->objectName() != QStringLiteral("routerPage") || !page->parentItem())
            continue;
        const auto siblings = page->parentItem()->childItems();
        for (QQuickItem *other : siblings) {
            if (other != page && other->objectName() == QStringLiteral("routerPage") && other->isVisible())
                return other;
        }
    }
    return nullptr;
}

// The screen a router page shows and its location, for a report.
QString screenOf(const QQuickItem *page)
{
    const QObject *route = page->property("page").value<QObject *>();
    if (!route)
        return QStringLiteral("no route");
    return route->property("screen").toString() + QStringLiteral(" (") + route->property("location").toString()
           + QStringLiteral(")");
}

// The stack views still in a transition, each with its depth, the screen on top and whether it
// is shown, for a report.
QString busyStacks(QQuickWindow *window)
{
    QStringList busy;
    const auto items = itemsUnder(window->contentItem());
    for (QQuickItem *i : items) {
        if (!i->inherits("QQuickStackView") || !i->property("busy").toBool())
            continue;
        // An empty stack has no current item. A hidden one named "tabs" would read "tabs depth 0,
        // no page, hidden".
        const auto *top = qobject_cast<const QQuickItem *>(i->property("currentItem").value<QObject *>());
        busy.append(i->objectName() + QStringLiteral(" depth %1, ").arg(i->property("depth").toInt())
                    + (top ? screenOf(top) : QStringLiteral("no page"))
                    + (i->isVisible() ? QString() : QStringLiteral(", hidden")));
    }
    return busy.join(QStringLiteral("; "));
}

} // namespace

bool AppWindowFixture::settledScreen(const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString layoutError;
    QString unsettled = QStringLiteral("it is not shown");
    // The time is checked only between rounds, so the last round may run past it. At 300 ms or
    // more a round, the default 15000 ms allows about 50 looks.
    while (clock.elapsed() < timeoutMs) {
        // The wait runs the event loop, which may delete the item; the QPointer then reads null
        // instead of dangling.
        QPointer<QQuickItem> found = item(name);
        QTest::qWait(300); // the time the item must stay the same to count as settled

        if (!found || found != item(name)) {
            unsettled = found ? QStringLiteral("it was made anew") : QStringLiteral("it is not shown");
            if (!found && m_window) {
                QStringList shown;
                const auto all = itemsUnder(m_window->contentItem());
                for (QQuickItem *i : all) {
                    if (i->objectName() == QStringLiteral("routerPage") && i->isVisible())
                        shown.append(screenOf(i));
                }
                unsettled += QStringLiteral("; the pages shown: ") + shown.join(QStringLiteral(", "));
            }
            continue;
        }
        if (!transitionsSettled()) {
            unsettled = QStringLiteral("a page transition still runs (") + busyStacks(m_window) + QStringLiteral(")");
            continue;
        }
        if (QQuickItem *beside = pageShownBeside(found)) {
            unsettled = QStringLiteral("the page of ") + screenOf(beside) + QStringLiteral(" is still shown beside it");
            continue;
        }
        // Reached only for a stable item with no transition and no second page, so the layout is
        // not measured in mid-slide.
        if (checkLayout(name))
            return true;
        // A screen still taking in its data (a strip filled a moment later on a busy machine)
        // is looked at again; a layout that stays wrong is reported once the time is up.
        layoutError = m_error;
    }
    // A layout failure from an earlier round takes precedence over the latest unsettled reason,
    // even if later rounds failed for something else.
    if (!layoutError.isEmpty()) {
        m_error = layoutError;
        qWarning().noquote() << "[layout]" << m_error;
        return false;
    }
    m_error = name + QStringLiteral(" did not settle: ") + unsettled;
    qWarning().noquote() << "[screen]" << m_error;
    return false;
}
QString AppWindowFixture::snackBar() const
{
    return router()->rootNavigator()->snackBarText();
}

void AppWindowFixture::clearSnackBars()
{
    router()->rootNavigator()->clearSnackBars();
}

bool AppWindowFixture::signIn(const QString &email, const QString &password)
{
    try {
        await(auth::AuthService::signIn(email, password));
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    // Success is judged by the session that exists afterwards, not merely by the call having
    // returned.
    return auth::AuthService::currentSession().has_value();
}

void AppWindowFixture::signOut()
{
    // Does nothing without a session. Unlike in signIn(), an exception from the call reaches the
    // test.
    if (auth::AuthService::currentSession())
        await(auth::AuthService::signOut());
}

bool AppWindowFixture::waitForRest(int timeoutMs) const
{
    if (!m_window)
        return false;
    // All three are asked in the same poll, so they must hold at one moment rather than one after
    // another.
    const auto atRest = [this] {
        return transitionsSettled() && popupsSettled(m_window) && picturesLoaded(m_window->contentItem());
    };
    // The frame is awaited only after rest is reached, so what is drawn includes the final state.
    return QTest::qWaitFor(atRest, timeoutMs) && waitFrameDrawn(m_window);
}

bool AppWindowFixture::waitStill(QQuickItem *item)
{
    // The qualified name is needed because the member of the same name hides the helper.
    return item && window_items::waitStill(QPointer<QQuickItem>(item));
}

QString AppWindowFixture::saveScreenshot(const QString &name) const
{
    if (!m_window)
        return {};
    (void)waitForRest();
    const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return m_window->grabWindow().save(path) ? path : QString();
}

bool AppWindowFixture::cornersShowBackground(QQuickItem *picture)
{
    if (!m_window || !picture || !picture->isVisible() || picture->width() < 8 || picture->height() < 8) {
        m_error = QStringLiteral("no picture of a size shown");
        return false;
    }
    // Where the picture is painted: all of the item, or its middle when it is fitted inside.
    const qreal paintedWidth = picture->property("paintedWidth").isValid()
                                   ? qMin(picture->width(), picture->property("paintedWidth").toReal())
                                   : picture->width();
    // The qMin matters for a cropped picture, which may report a painted size larger than its
    // item: 140 painted in an item 100 high counts as 100.
    const qreal paintedHeight = picture->property("paintedHeight").isValid()
                                    ? qMin(picture->height(), picture->property("paintedHeight").toReal())
                                    : picture->height();
    // Half the unused space lies on each side: an item 100 wide with 60 painted gives an area from
    // x = 20 to 80.
    const QRectF area = picture->mapRectToScene(QRectF(
        (picture->width() - paintedWidth) / 2, (picture->height() - paintedHeight) / 2, paintedWidth, paintedHeight));
    if (area.width() < 8 || area.height() < 8) {
        m_error = QStringLiteral("the picture is painted in less than 8 x 8 points");
        return false;
    }
    if (!QRectF(0, 0, m_window->width(), m_window->height()).contains(area)) {
        m_error = QStringLiteral("the picture lies outside the window");
        return false;
    }
    // Grabbed images are in device pixels while points are in window units: at ratio 2 the point
    // (10, 4) reads pixel (20, 8).
    const qreal ratio = m_window->effectiveDevicePixelRatio();
    const auto at = [ratio](const QImage &image, QPointF point) {
        return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
    };
    const auto near = [](const QColor &a, const QColor &b, int tolerance) {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
               && qAbs(a.blue() - b.blue()) <= tolerance;
    };
    const QImage shown = m_window->grabWindow();
    const qreal opacity = picture->opacity();
    // Opacity rather than visibility, because hiding an item would make a positioner move its
    // neighbours and the two grabs would differ for that reason. The old value is restored before
    // any check can return.
    picture->setOpacity(0);
    const QImage behind = m_window->grabWindow();
    picture->setOpacity(opacity);

    // Without this, a picture that drew nothing would pass every corner. Some colour channel must
    // differ by more than 24.
    if (near(at(shown, area.center()), at(behind, area.center()), 24)) {
        m_error = QStringLiteral("the picture is not drawn at its centre");
        return false;
    }
    // The right and bottom edges of a QRectF lie just past the last pixel, hence -2 against +1:
    // for an area from 0 to 100 at ratio 1 the samples are pixels 1 and 98, each one pixel in from
    // its edge.
    const QList<QPair<QString, QPointF>> corners{
        {QStringLiteral("top left"), area.topLeft() + QPointF(1, 1)},
        {QStringLiteral("top right"), area.topRight() + QPointF(-2, 1)},
        {QStringLiteral("bottom left"), area.bottomLeft() + QPointF(1, -2)},
        {QStringLiteral("bottom right"), area.bottomRight() + QPointF(-2, -2)},
    };
    for (const auto &[name, point] : corners) {
        // The tolerance of 8 per channel is tighter than at the centre: a red of 200 against 208
        // still agrees, against 209 it does not.
        if (!near(at(shown, point), at(behind, point), 8)) {
            m_error = QStringLiteral("the %1 corner shows the picture (%2 instead of %3)")
                          .arg(name, at(shown, point).name(), at(behind, point).name());
            return false;
        }
    }
    return true;
}

} // namespace verta::testing
