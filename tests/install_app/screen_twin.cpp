#include "screen_twin.h"

#include "app/app_services.h"
#include "app/launch.h"
#include "await_task.h"
#include "core/auth/auth_service.h"
#include "in_memory_secure_store.h"
#include "platform/appinfo/build_settings_provider.h"
#include "platform/prefs/preference_store.h"
#include "platform/securestorage/secure_store.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace verta::testing {

namespace {

QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

ScreenTwin::ScreenTwin() = default;

ScreenTwin::~ScreenTwin()
{
    stop();
}

bool ScreenTwin::start()
{
    m_server = std::make_unique<standin::StandinServer>();
    if (!m_server->listen(0)) {
        m_error = QStringLiteral("the twin's stand-in did not listen");
        return false;
    }
    config::BuildSettings s = config::BuildSettings::compiled();
    s.supabaseUrl = m_server->supabaseUrl();
    s.supabaseAnonKey = QStringLiteral("test-anon-key");
    s.directusUrl = m_server->directusUrl();
    s.brakmoorWebBaseUrl = m_server->baseUrl();
    s.ecosystemApiBaseUrl = m_server->baseUrl() + QStringLiteral("/ecosystem");
    app::AppServices::Options options;
    options.preferences = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
    options.connectivity = std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), &m_connectivity);
    options.overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(s));
    m_services = std::make_unique<app::AppServices>(std::move(options));

    const app::LaunchResult result = await(app::runLaunchSequence(app::applicationLaunchSteps(*m_services)));
    if (result.error) {
        m_error = app::launchErrorText(result.error);
        return false;
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    if (!app::showRootView(*m_engine, *m_services, result)) {
        m_error = QStringLiteral("the twin's root view did not load");
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the twin's window was not shown");
        return false;
    }
    return true;
}

void ScreenTwin::stop()
{
    m_engine.reset();
    m_services.reset();
    m_server.reset();
}

QImage ScreenTwin::grab() const
{
    return m_window ? m_window->grabWindow() : QImage();
}

QQuickItem *ScreenTwin::item(const QString &name) const
{
    return m_window ? findVisible(m_window->contentItem(), name) : nullptr;
}

QRectF ScreenTwin::settledRect(const QString &name, int timeoutMs)
{
    const auto inTransition = [this] {
        const auto items = m_window->contentItem()->findChildren<QQuickItem *>();
        for (QQuickItem *i : items) {
            if (i->inherits("QQuickStackView") && i->property("busy").toBool())
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    QRectF last;
    int still = 0;
    while (clock.elapsed() < timeoutMs) {
        QTest::qWait(100);
        QQuickItem *found = m_window ? item(name) : nullptr;
        const QRectF now = found && found->isEnabled() && found->width() > 0 && found->height() > 0
                               ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height()))
                               : QRectF();
        still = !now.isEmpty() && now == last && !inTransition() ? still + 1 : 0;
        last = now;
        if (still >= 6)
            return now;
    }
    m_error = name + QStringLiteral(" did not settle in the twin");
    return {};
}

QVariant ScreenTwin::property(const QString &name, const char *property) const
{
    QQuickItem *found = item(name);
    return found ? found->property(property) : QVariant();
}

bool ScreenTwin::click(const QString &name)
{
    const QRectF rect = settledRect(name);
    if (rect.isEmpty())
        return false;
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, rect.center().toPoint());
    return true;
}

bool ScreenTwin::signIn(const QString &email, const QString &password)
{
    try {
        await(auth::AuthService::signIn(email, password));
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    return auth::AuthService::currentSession().has_value();
}

} // namespace verta::testing
