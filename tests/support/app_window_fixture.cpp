#include "app_window_fixture.h"

#include "app/launch.h"
#include "app/router/verta_router.h"
#include "app/state/app_container.h"
#include "auth_module.h"
#include "config/build_settings.h"
#include "core/auth/auth_service.h"
#include "core/locale/app_locale_controller.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"

#include "await_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace verta::testing {

AppWindowFixture::AppWindowFixture() = default;

AppWindowFixture::~AppWindowFixture()
{
    stop();
}

bool AppWindowFixture::start(const QString &localeCode)
{
    m_server = std::make_unique<standin::StandinServer>();
    if (!m_server->listen(0)) {
        m_error = QStringLiteral("the stand-in did not listen");
        return false;
    }
    m_auth = standin::AuthModule::of(*m_server);

    prefs::PreferenceStore::setInstanceForTesting(std::make_shared<prefs::PreferenceStore>(prefsPath()));
    prefs::PreferenceStore::instance()->setString(QStringLiteral("app_locale_code_v1"), localeCode);
    prefs::PreferenceStore::instance()->setBool(QStringLiteral("app_locale_onboarding_done_v1"), true);
    locale::AppLocaleController::instance().resetForTesting();
    m_secure = std::make_shared<securestorage::InMemorySecureStore>();
    securestorage::SecureStore::setInstanceForTesting(m_secure);
    m_connectivity.setReport({network::ConnectionKind::Wifi});
    network::installConnectivitySource(&m_connectivity);

    config::BuildSettings s = config::BuildSettings::compiled();
    s.supabaseUrl = m_server->supabaseUrl();
    s.supabaseAnonKey = QStringLiteral("test-anon-key");
    s.directusUrl = m_server->directusUrl();
    s.brakmoorWebBaseUrl = m_server->baseUrl();
    config::BuildSettings::overrideForTesting(s);
    supabase::SupabaseClient::resetForTesting();
    app::setSessionStorageFactory([] { return std::make_shared<supabase::MemorySessionStorage>(); });
    app::resetAppContainerForTesting();

    const app::LaunchResult result = await(app::runLaunchSequence(app::applicationLaunchSteps()));
    if (result.error) {
        m_error = app::launchErrorText(result.error);
        return false;
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    if (!app::showRootView(*m_engine, result)) {
        m_error = QStringLiteral("the root view did not load");
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was not shown");
        return false;
    }
    m_window->requestActivate();
    QTest::qWaitForWindowActive(m_window);
    return true;
}

void AppWindowFixture::stopServer()
{
    m_server.reset();
    m_auth = nullptr;
}

void AppWindowFixture::stop()
{
    if (!m_engine && !m_server)
        return;
    m_engine.reset();
    network::installConnectivitySource(nullptr);
    securestorage::SecureStore::setInstanceForTesting(nullptr);
    config::BuildSettings::resetForTesting();
    prefs::PreferenceStore::setInstanceForTesting(nullptr);
    m_server.reset();
    m_auth = nullptr;
}

router::Router *AppWindowFixture::router() const
{
    return app::VertaRouter::router();
}

QString AppWindowFixture::prefsPath() const
{
    return m_dir.filePath(QStringLiteral("prefs.json"));
}

QQuickItem *AppWindowFixture::findVisible(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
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
    return i ? i->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
}

QString AppWindowFixture::labelOf(const QString &name) const
{
    QQuickItem *i = item(name);
    if (!i)
        return QStringLiteral("<%1 not shown>").arg(name);
    const QVariant label = i->property("label");
    return label.isValid() ? label.toString() : i->property("text").toString();
}

bool AppWindowFixture::transitionsSettled() const
{
    if (!m_window)
        return false;
    const auto items = m_window->contentItem()->findChildren<QQuickItem *>();
    for (QQuickItem *i : items) {
        if (i->inherits("QQuickStackView") && i->property("busy").toBool())
            return false;
    }
    return true;
}

namespace {

// No page that shares a stack with one of the item's pages is still shown (a page that was
// replaced lingers, visible, for a moment after its stack has stopped being busy).
bool aloneOnItsStacks(QQuickItem *item)
{
    for (QQuickItem *page = item; page; page = page->parentItem()) {
        if (page->objectName() != QStringLiteral("routerPage") || !page->parentItem())
            continue;
        const auto siblings = page->parentItem()->childItems();
        for (QQuickItem *other : siblings) {
            if (other != page && other->objectName() == QStringLiteral("routerPage") && other->isVisible())
                return false;
        }
    }
    return true;
}

} // namespace

bool AppWindowFixture::settledScreen(const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QPointer<QQuickItem> found = item(name);
        QTest::qWait(300);
        if (found && found == item(name) && transitionsSettled() && aloneOnItsStacks(found))
            return true;
    }
    m_error = name + QStringLiteral(" did not settle");
    return false;
}

bool AppWindowFixture::click(const QString &name)
{
    QElapsedTimer clock;
    clock.start();
    while (!transitionsSettled() && clock.elapsed() < 15000)
        QTest::qWait(20);
    QQuickItem *i = item(name);
    if (!i) {
        m_error = name + QStringLiteral(" is not shown");
        return false;
    }
    if (!i->isEnabled()) {
        m_error = name + QStringLiteral(" is disabled");
        return false;
    }
    if (i->property("checkable").toBool()) {
        QMetaObject::invokeMethod(i, "toggle");
        return QMetaObject::invokeMethod(i, "toggled");
    }
    return QMetaObject::invokeMethod(i, "clicked");
}

bool AppWindowFixture::type(const QString &field, const QString &text)
{
    QQuickItem *f = item(field);
    QQuickItem *input = f ? findVisible(f, QStringLiteral("input")) : nullptr;
    if (!input) {
        m_error = field + QStringLiteral(" has no input shown");
        return false;
    }
    input->forceActiveFocus();
    QMetaObject::invokeMethod(input, "selectAll");
    QTest::keyClick(m_window, Qt::Key_Backspace);
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    return true;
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
    return auth::AuthService::currentSession().has_value();
}

void AppWindowFixture::signOut()
{
    if (auth::AuthService::currentSession())
        await(auth::AuthService::signOut());
}

QString AppWindowFixture::saveScreenshot(const QString &name) const
{
    if (!m_window)
        return {};
    const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return m_window->grabWindow().save(path) ? path : QString();
}

} // namespace verta::testing
