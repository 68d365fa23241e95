/*
 * Runs the meeting call page in a real QQuickView. start() registers the QML modules, builds the
 * container and loads a small scene whose Loader holds the page; open() and closePage() then flip
 * the scene's `shown` property. The other methods look items up by objectName from the view's
 * content item and see only visible ones, so a hidden item counts as absent. start() has to
 * succeed before open(), click() or checkLayout(), which use the view without a check. click() and
 * checkLayout() leave their reason in m_error when they return false.
 */
#include "meeting_call_host.h"

#include "core/locale/app_locale_controller.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTest>

extern void qml_register_types_Verta_Platform();
extern void qml_register_types_Verta_Theme();
extern void qml_register_types_Verta_Core();
extern void qml_register_types_Verta_Controls();
extern void qml_register_types_Verta_Screens_MeetingCall();

namespace verta::testing {

namespace {

// The page loaded as the navigator loads a screen; it goes when it asks to close.
const char *const kScene = R"(import QtQuick
import Verta.Screens.MeetingCall

Item {
    id: root
    width: 1024
    height: 720
    property bool shown: false

    Loader {
        id: loader
        anchors.fill: parent
        active: root.shown
        focus: true
        source: "qrc:/Verta/Screens/MeetingCall/MeetingCallScreen.qml"
    }
    Connections {
        target: loader.item ? loader.item.call : null
        ignoreUnknownSignals: true
        function onCloseRequested() { root.shown = false }
    }
}
)";

// Depth first, in child order: of two visible items with the same name the first one met wins.
// isVisible() takes the parents into account, so nothing inside a hidden parent matches.
QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findVisible(child, name))
            return found;
    return nullptr;
}

// A QQuickItem accepts no button until one is set, so an item that sets none drops out of the hit
// test.
bool takesInput(const QQuickItem *item)
{
    return item->acceptedMouseButtons() != Qt::NoButton;
}

// The topmost item under `point` that takes input. A tool tip (in the window's overlay) passes
// over the page and goes by itself: it does not count.
QQuickItem *topmostAt(QQuickItem *item, QPointF point)
{
    if (!item->isVisible() || item->inherits("QQuickOverlay"))
        return nullptr;
    QList<QQuickItem *> kids = item->childItems();
    // Siblings with the same z are drawn in child order, so the sort has to be stable. With z of
    // 0, 1, 0 for A, B, C the order becomes A, C, B, and the backward walk tries B, then C, then
    // A.
    std::stable_sort(kids.begin(), kids.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        if (QQuickItem *found = topmostAt(*it, point))
            return found;
    // The item itself comes after its children, which are drawn over it. The children are tried
    // even when the point is outside the item, as a child may reach beyond its parent.
    const QPointF local = item->mapFromScene(point);
    if (takesInput(item) && item->isEnabled() && item->contains(local))
        return item;
    return nullptr;
}

void collectInputItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || !item->isEnabled() || item->inherits("QQuickOverlay"))
        return;
    if (takesInput(item))
        out.append(item);
    const auto kids = item->childItems();
    for (QQuickItem *child : kids)
        collectInputItems(child, out);
}

} // namespace

QString MeetingCallHost::start(std::vector<state::Override> overrides)
{
    // A static local runs its initializer once in the process, so a second start() does not
    // register the modules again.
    static const bool registered = [] {
        qml_register_types_Verta_Platform();
        qml_register_types_Verta_Theme();
        qml_register_types_Verta_Core();
        qml_register_types_Verta_Controls();
        qml_register_types_Verta_Screens_MeetingCall();
        return true;
    }();
    Q_UNUSED(registered);
    // The preferences live in the temporary directory, so a run neither reads nor changes those of
    // the user.
    auto store = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
    auto locale = std::make_shared<locale::AppLocaleController>(store);
    locale->initialize();
    locale->completeOnboardingWithLocale(QStringLiteral("ru"), locale::AppLocaleController::ProfileWrite::ByCaller);
    overrides.push_back(prefs::preferenceStoreProvider.overrideWithValue(store));
    overrides.push_back(locale::appLocaleControllerProvider.overrideWithValue(locale));
    m_scope.emplace(std::move(overrides));

    const QString scene = m_dir.filePath(QStringLiteral("MeetingCallHost.qml"));
    QFile file(scene);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the scene");
    file.write(kScene);
    file.close();
    m_view = std::make_unique<QQuickView>();
    // Lets the engine find the modules compiled into the resources, such as the one the scene
    // imports.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
    m_view->setSource(QUrl::fromLocalFile(scene));
    // A local file loads synchronously, so the status is final here. It speaks for the scene
    // alone: the Loader is still inactive, and a page that cannot load shows up later, as open()
    // returning false.
    if (m_view->status() != QQuickView::Ready)
        return m_view->errors().isEmpty() ? QStringLiteral("the scene did not load")
                                          : m_view->errors().first().toString();
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return QStringLiteral("the window was not shown");
    return {};
}

void MeetingCallHost::stop()
{
    // The view goes first, so that the page is destroyed while the container still exists.
    m_view.reset();
    m_scope.reset();
}

bool MeetingCallHost::open(const QString &url, const QString &token, const QVariant &title)
{
    // The Loader is not asynchronous and its source is a resource, so the page exists as soon as
    // `shown` is set and state() can find it on the next line.
    m_view->rootObject()->setProperty("shown", true);
    meetings::MeetingCallScreenState *page = state();
    if (!page)
        return false;
    page->setLivekitUrl(url);
    page->setToken(token);
    if (title.isValid())
        page->setTitle(title.toString());
    m_view->requestActivate();
    return true;
}

bool MeetingCallHost::closed() const
{
    return !item(QStringLiteral("meetingCallScreen"));
}

void MeetingCallHost::closePage()
{
    m_view->rootObject()->setProperty("shown", false);
}

meetings::MeetingCallScreenState *MeetingCallHost::state() const
{
    QQuickItem *screen = item(QStringLiteral("meetingCallScreen"));
    return screen ? qobject_cast<meetings::MeetingCallScreenState *>(screen->property("call").value<QObject *>())
                  : nullptr;
}

QQuickItem *MeetingCallHost::item(const QString &name) const
{
    return m_view ? findVisible(m_view->contentItem(), name) : nullptr;
}

QString MeetingCallHost::textOf(const QString &name) const
{
    // The placeholder names the missing item, so a failed comparison of texts tells which one was
    // not there.
    QQuickItem *i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
}

bool MeetingCallHost::click(const QString &name)
{
    QQuickItem *i = item(name);
    if (!i || !i->isEnabled() || i->width() <= 0 || i->height() <= 0) {
        m_error = name + QStringLiteral(" cannot be pressed");
        return false;
    }
    const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    // Stricter than checkLayout(): the item itself has to be on top at its centre, and a child
    // that takes input there counts as a cover.
    if (topmostAt(m_view->contentItem(), centre) != i) {
        m_error = name + QStringLiteral(" is covered");
        return false;
    }
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool MeetingCallHost::checkLayout(const QString &what)
{
    QList<QQuickItem *> items;
    collectInputItems(m_view->contentItem(), items);
    const QRectF windowRect(0, 0, m_view->width(), m_view->height());
    for (QQuickItem *i : std::as_const(items)) {
        const QString name = what + QStringLiteral(": ") + i->objectName();
        const QRectF seen = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        if (i->width() <= 0 || i->height() <= 0) {
            m_error = name + QStringLiteral(" has no size");
            return false;
        }
        // Half a pixel of tolerance for fractional positions: in a window 1024 wide, a right edge
        // at 1024.4 passes and one at 1024.6 does not.
        if (!windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen)) {
            m_error = name + QStringLiteral(" lies outside the window");
            return false;
        }
        QQuickItem *found = topmostAt(m_view->contentItem(), seen.center());
        // A control may hold a smaller one that takes the input at its centre, so a descendant on
        // top is accepted.
        if (found != i && !i->isAncestorOf(found)) {
            m_error =
                name + QStringLiteral(" is covered by ") + (found ? found->objectName() : QStringLiteral("nothing"));
            return false;
        }
    }
    return true;
}

QString MeetingCallHost::saveScreenshot(const QString &name) const
{
    const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return m_view->grabWindow().save(path) ? path : QString();
}

} // namespace verta::testing
