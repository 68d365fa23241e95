#include "app_window_fixture.h"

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
#include "glyph_icon_check.h"
#include "in_memory_secure_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <QtTest>

namespace verta::testing {

namespace {

// Every item drawn under `root`, by the item tree: a screen made by a loader or a stack view is
// not always an object child of the item it is shown in, so QObject::findChildren misses it.
QList<QQuickItem *> itemsUnder(QQuickItem *root)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> next{root};
    while (!next.isEmpty()) {
        const auto kids = next.takeLast()->childItems();
        out.append(kids);
        next.append(kids);
    }
    return out;
}

} // namespace

AppWindowFixture::AppWindowFixture() = default;

AppWindowFixture::~AppWindowFixture()
{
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

    auto preferences = std::make_shared<prefs::PreferenceStore>(prefsPath());
    if (!localeCode.isEmpty()) {
        preferences->setString(QStringLiteral("app_locale_code_v1"), localeCode);
        preferences->setBool(QStringLiteral("app_locale_onboarding_done_v1"), true);
    }
    m_secure = std::make_shared<securestorage::InMemorySecureStore>();
    m_connectivity.setReport({network::ConnectionKind::Wifi});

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
    options.connectivity = std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), &m_connectivity);
    options.overrides = std::move(overrides);
    m_services = std::make_unique<app::AppServices>(std::move(options));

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
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window || !QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was not shown");
        return false;
    }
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
    m_server.reset();
    m_auth = nullptr;
}

void AppWindowFixture::stop()
{
    if (!m_engine && !m_server)
        return;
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
    const auto items = itemsUnder(m_window->contentItem());
    for (QQuickItem *i : items) {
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
    while (clock.elapsed() < timeoutMs) {
        QPointer<QQuickItem> found = item(name);
        QTest::qWait(300);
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
        if (checkLayout(name))
            return true;
        // A screen still taking in its data (a strip filled a moment later on a busy machine)
        // is looked at again; a layout that stays wrong is reported once the time is up.
        layoutError = m_error;
    }
    if (!layoutError.isEmpty()) {
        m_error = layoutError;
        qWarning().noquote() << "[layout]" << m_error;
        return false;
    }
    m_error = name + QStringLiteral(" did not settle: ") + unsettled;
    qWarning().noquote() << "[screen]" << m_error;
    return false;
}

namespace {

bool isOverlay(const QQuickItem *item)
{
    return item->inherits("QQuickOverlay");
}

bool isPopupItem(const QQuickItem *item)
{
    return item->inherits("QQuickPopupItem");
}

// An item a press can land on: it accepts mouse buttons or carries a pointer handler.
bool takesInput(const QQuickItem *item)
{
    if (item->acceptedMouseButtons() != Qt::NoButton)
        return true;
    const auto kids = item->children();
    for (const QObject *o : kids) {
        if (o->inherits("QQuickPointerHandler"))
            return true;
    }
    return false;
}

// Children in the order they are drawn (by z, ties in declaration order).
QList<QQuickItem *> paintOrder(const QQuickItem *item)
{
    QList<QQuickItem *> kids = item->childItems();
    std::stable_sort(kids.begin(), kids.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    return kids;
}

// The overlay holds the popups (a closed drawer among them, waiting for a swipe from its edge); it
// stops a press only while a modal popup is open.
bool hasOpenModalPopup(const QQuickItem *overlay)
{
    const auto kids = overlay->childItems();
    for (const QQuickItem *k : kids) {
        if (isPopupItem(k) && k->isVisible() && k->parent() && k->parent()->property("modal").toBool())
            return true;
    }
    return false;
}

QQuickItem *topmostAt(QQuickItem *item, QPointF scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !QRectF(0, 0, item->width(), item->height()).contains(local))
        return nullptr;
    const QList<QQuickItem *> kids = paintOrder(item);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        if (QQuickItem *found = topmostAt(*it, scenePoint))
            return found;
    }
    if (isOverlay(item) && !hasOpenModalPopup(item))
        return nullptr;
    return takesInput(item) && item->contains(local) ? item : nullptr;
}

// The part of the item a person can see: its scene rectangle cut by every clipping ancestor.
QRectF visibleSceneRect(const QQuickItem *item)
{
    QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (a->clip())
            r &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    }
    return r;
}

QString describe(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *a = item; a && names.size() < 4; a = a->parentItem()) {
        if (!a->objectName().isEmpty())
            names.prepend(a->objectName());
        else if (a == item)
            names.prepend(QString::fromLatin1(a->metaObject()->className()).section(QLatin1Char('_'), 0, 0));
    }
    return names.join(QLatin1Char('/'));
}

void collectInputItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (takesInput(item) && !isOverlay(item))
        out.append(item);
    const auto kids = item->childItems();
    for (QQuickItem *child : kids)
        collectInputItems(child, out);
}

QQuickItem *flickableAncestor(QQuickItem *item)
{
    for (QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (a->inherits("QQuickFlickable"))
            return a;
    }
    return nullptr;
}

// A snack bar passes over the page and leaves by itself: it does not count as covering it.
bool passingOver(const QQuickItem *item)
{
    for (const QQuickItem *a = item; a; a = a->parentItem()) {
        if (a->objectName() == QStringLiteral("snackBar") || a->objectName() == QStringLiteral("routerSnackBar"))
            return true;
    }
    return false;
}

// Waits until the item stops moving (a drawer sliding in, a sheet rising, a list settling).
// False when it does not, or when it goes away meanwhile (a list made its delegates anew).
bool waitStill(const QPointer<QQuickItem> &item)
{
    QElapsedTimer clock;
    clock.start();
    QRectF last = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int still = 0;
    while (clock.elapsed() < 5000) {
        QTest::qWait(16);
        if (!item)
            return false;
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 3)
            return true;
    }
    return false;
}

// No popup is opening or closing (a closing sheet's dimmer still stops presses).
bool popupsSettled(QQuickWindow *window)
{
    const auto items = itemsUnder(window->contentItem());
    for (const QQuickItem *i : items) {
        if (!isPopupItem(i) || !i->parent())
            continue;
        const QObject *popup = i->parent();
        if (popup->property("visible").toBool() != popup->property("opened").toBool())
            return false;
    }
    return true;
}

bool waitSettled(const AppWindowFixture &app)
{
    QElapsedTimer clock;
    clock.start();
    const auto settled = [&] { return app.transitionsSettled() && popupsSettled(app.window()); };
    while (!settled() && clock.elapsed() < 15000)
        QTest::qWait(20);
    return settled();
}

} // namespace

// --- the text rules of the layout check -------------------------------------------------------
namespace {

bool isShownText(const QQuickItem *item)
{
    return item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty();
}

// A symbol of the icon set: an icon component or a small picture.
bool isIcon(const QQuickItem *item)
{
    if (QString::fromLatin1(item->metaObject()->className()).contains(QLatin1String("Icon")))
        return true;
    return item->inherits("QQuickImage") && item->width() > 0 && item->width() <= 64 && item->height() > 0
           && item->height() <= 64 && !item->property("source").toUrl().isEmpty();
}

// The opacity the item is drawn with, its ancestors' included.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal o = 1;
    for (const QQuickItem *a = item; a; a = a->parentItem())
        o *= a->opacity();
    return o;
}

// Where a text's glyphs lie in the window: its content placed by its alignment and padding (it
// may run past its own bounds), cut to `drawable`.
QRectF glyphSceneRect(const QQuickItem *text, const QRectF &drawable)
{
    const qreal left = text->property("leftPadding").toReal(), right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal(), bottom = text->property("bottomPadding").toReal();
    const qreal cw = text->property("contentWidth").toReal(), ch = text->property("contentHeight").toReal();
    const qreal roomW = text->width() - left - right, roomH = text->height() - top - bottom;
    const int h = text->property("effectiveHorizontalAlignment").toInt();
    const int v = text->property("verticalAlignment").toInt();
    qreal x = left, y = top;
    if (h & Qt::AlignRight)
        x += roomW - cw;
    else if (h & Qt::AlignHCenter)
        x += (roomW - cw) / 2;
    if (v & Qt::AlignBottom)
        y += roomH - ch;
    else if (v & Qt::AlignVCenter)
        y += (roomH - ch) / 2;
    return text->mapRectToScene(QRectF(x, y, cw, ch)) & drawable;
}

// The part of the window an item's drawing can reach: its own bounds when it clips, and those
// of every clipping ancestor.
QRectF drawableSceneRect(const QQuickItem *item, const QRectF &window)
{
    QRectF r = window;
    for (const QQuickItem *a = item; a; a = a->parentItem()) {
        if (a->clip())
            r &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    }
    return r;
}

// How far apart two items lie in the item tree: the larger of their distances to their nearest
// common ancestor (-1 when one holds the other or they share none).
int treeDistance(const QQuickItem *a, const QQuickItem *b)
{
    QList<const QQuickItem *> chain;
    for (const QQuickItem *x = a; x; x = x->parentItem())
        chain.append(x);
    int up = 0;
    for (const QQuickItem *y = b; y; y = y->parentItem(), ++up) {
        const qsizetype at = chain.indexOf(y);
        if (at < 0)
            continue;
        if (at == 0 || up == 0)
            return -1;
        return int(std::max<qsizetype>(at, up));
    }
    return -1;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A word up to this wide is one a fitting layout shows whole; a longer one (an address, a run of
// letters with no space) is broken wherever it stands.
constexpr qreal kWholeWordWidth = 200;

// The word a text cuts where a person cannot read it, or nothing: a word wider than the text's
// line (broken across lines, elided or clipped) though not wider than kWholeWordWidth, or an
// elided line whose cut falls inside a word with less than two whole words before it on that
// line.
QString cutWord(const QQuickItem *text)
{
    const QString content = text->property("text").toString();
    const QFont font = text->property("font").value<QFont>();
    const QFontMetricsF metrics(font);
    const qreal room = text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    const int wrap = text->property("wrapMode").toInt();
    const int elide = text->property("elide").toInt();
    const bool truncated = text->property("truncated").toBool();
    const bool clipped = text->clip() && text->property("contentWidth").toReal() > text->width() + 1;
    const bool breaksWords = wrap == QTextOption::WrapAnywhere || wrap == QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (room <= 0)
        return {};
    if (truncated || clipped || breaksWords) {
        const QStringList words = content.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &w : words) {
            const qreal width = metrics.horizontalAdvance(w);
            if (width > room + 1 && width <= kWholeWordWidth
                && (truncated || clipped || text->property("lineCount").toInt() > 1))
                return w;
        }
    }
    if (!truncated || elide != Qt::ElideRight)
        return {};
    // The lines before the elided one, laid out as the text lays them out.
    const int maxLines = text->property("maximumLineCount").toInt();
    const int fitting = std::max(1, int(text->height() / std::max<qreal>(1, metrics.lineSpacing())));
    const int lines =
        wrap == QTextOption::NoWrap ? 1 : std::max(1, std::min(maxLines > 0 ? maxLines : fitting, fitting));
    qsizetype start = 0;
    if (lines > 1) {
        QTextLayout layout(content, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapMode(wrap));
        layout.setTextOption(option);
        layout.beginLayout();
        for (int i = 0; i < lines - 1; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(room);
            start = line.textStart() + line.textLength();
        }
        layout.endLayout();
    }
    const QString rest = content.mid(start).trimmed();
    const QString ellipsis(QChar(0x2026));
    QString shown = metrics.elidedText(rest, Qt::ElideRight, room);
    if (!shown.endsWith(ellipsis))
        return {};
    shown.chop(1);
    const qsizetype cut = shown.size();
    if (cut >= rest.size() || cut == 0 || !isWordChar(rest.at(cut)) || !isWordChar(rest.at(cut - 1)))
        return cut == 0 ? rest.section(QLatin1Char(' '), 0, 0) : QString();
    // Whole words before the cut on that line.
    const QStringList before = shown.left(cut).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (before.size() - 1 >= 2)
        return {};
    const qsizetype wordStart = shown.lastIndexOf(QRegularExpression(QStringLiteral("\\s"))) + 1;
    qsizetype wordEnd = cut;
    while (wordEnd < rest.size() && isWordChar(rest.at(wordEnd)))
        ++wordEnd;
    const QString word = rest.mid(wordStart, wordEnd - wordStart);
    return metrics.horizontalAdvance(word) <= kWholeWordWidth ? word : QString();
}

QString describeText(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *a = item; a && names.size() < 3; a = a->parentItem()) {
        if (!a->objectName().isEmpty())
            names.prepend(a->objectName());
    }
    const QString text = item->property("text").toString();
    return (names.isEmpty() ? QString() : names.join(QLatin1Char('/')) + QLatin1Char(' '))
           + QStringLiteral("«%1»").arg(text.size() > 40 ? text.left(40) + QChar(0x2026) : text);
}

// The text rules over the items under `roots`: no text cuts a word (cutWord) and none is drawn
// over another text or an icon near it in the item tree. The first fault, or nothing.
QString textLayoutFault(const QList<QQuickItem *> &roots, const QRectF &window)
{
    struct Shown {
        QQuickItem *item;
        QRectF glyphs;
        bool text;
    };
    QList<Shown> shown;
    for (QQuickItem *r : roots) {
        QList<QQuickItem *> all = itemsUnder(r);
        all.prepend(r);
        for (QQuickItem *i : std::as_const(all)) {
            if (!i->isVisible() || drawnOpacity(i) < 0.05)
                continue;
            const bool text = isShownText(i);
            if (!text && !isIcon(i))
                continue;
            const QRectF seen = visibleSceneRect(i) & window;
            if (seen.width() < 1 || seen.height() < 1)
                continue; // scrolled out of its list
            if (text) {
                const QString word = cutWord(i);
                if (!word.isEmpty())
                    return describeText(i) + QStringLiteral(" cuts the word «%1»").arg(word);
            }
            const QRectF glyphs = text ? glyphSceneRect(i, drawableSceneRect(i, window)) : seen;
            if (glyphs.width() >= 1 && glyphs.height() >= 1)
                shown.append({i, glyphs, text});
        }
    }
    for (qsizetype a = 0; a < shown.size(); ++a) {
        if (!shown.at(a).text)
            continue;
        for (qsizetype b = 0; b < shown.size(); ++b) {
            if (a == b || (shown.at(b).text && b < a))
                continue;
            const QRectF common = shown.at(a).glyphs & shown.at(b).glyphs;
            if (common.width() <= 1.5 || common.height() <= 1.5)
                continue;
            const int distance = treeDistance(shown.at(a).item, shown.at(b).item);
            if (distance < 0 || distance > 5)
                continue;
            return describeText(shown.at(a).item) + QStringLiteral(" is drawn over ")
                   + (shown.at(b).text ? describeText(shown.at(b).item)
                                       : QStringLiteral("the icon ") + describe(shown.at(b).item));
        }
    }
    return {};
}

} // namespace

QQuickItem *AppWindowFixture::inputItemAt(QPointF scenePoint) const
{
    return m_window ? topmostAt(m_window->contentItem(), scenePoint) : nullptr;
}

bool AppWindowFixture::checkLayout(const QString &screen)
{
    if (!m_window)
        return false;
    // A sheet on its way in or out is looked at once it has come to rest, as a person does, and
    // the scene as it is drawn: items shown just now are placed by their rows and columns only
    // when the next frame is prepared.
    waitSettled(*this);
    // The render thread swaps the frame: it only posts the news to this thread (a spy would be
    // written to from there while it is destroyed here), and the connection ends with `drawn`,
    // which takes what is still posted with it.
    {
        bool swapped = false;
        QObject drawn;
        QObject::connect(
            m_window, &QQuickWindow::frameSwapped, &drawn, [&swapped] { swapped = true; }, Qt::QueuedConnection);
        m_window->update();
        (void)QTest::qWaitFor([&swapped] { return swapped; }, 10000);
    }
    // What came in meanwhile (a list's rows, a text that wrapped anew) is placed by the layouts'
    // next polish, on a busy machine long after the frame above: the scene is looked at as the
    // next frame draws it, its due polish done now, parents before their children (a list's
    // polish makes its new rows, which are then placed in their turn).
    for (int pass = 0; pass < 4; ++pass) {
        const auto shown = itemsUnder(m_window->contentItem());
        for (QQuickItem *i : shown)
            i->ensurePolished();
    }
    QQuickItem *root = m_window->contentItem();
    // With a modal popup open, only the popups can be reached.
    QList<QQuickItem *> roots{root};
    const auto all = itemsUnder(root);
    for (QQuickItem *i : all) {
        if (isOverlay(i) && i->isVisible()) {
            QList<QQuickItem *> popups;
            bool modal = false;
            const auto kids = i->childItems();
            for (QQuickItem *k : kids) {
                if (isPopupItem(k) && k->isVisible()) {
                    popups.append(k);
                    const QObject *popup = k->parent();
                    modal = modal || (popup && popup->property("modal").toBool());
                }
            }
            if (modal)
                roots = popups;
        }
    }
    QList<QQuickItem *> items;
    for (QQuickItem *r : std::as_const(roots))
        collectInputItems(r, items);
    const QRectF windowRect(0, 0, m_window->width(), m_window->height());
    for (QQuickItem *i : std::as_const(items)) {
        if (i == root)
            continue;
        const QString what = screen + QStringLiteral(": ") + describe(i);
        if (i->width() <= 0 || i->height() <= 0) {
            m_error = what + QStringLiteral(" has no size (%1x%2)").arg(i->width()).arg(i->height());
            return false;
        }
        const QRectF seen = visibleSceneRect(i);
        if (seen.isEmpty())
            continue; // scrolled out of its list
        if (!windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen)) {
            m_error = what
                      + QStringLiteral(" lies outside the window (%1,%2 %3x%4 in %5x%6)")
                            .arg(seen.x())
                            .arg(seen.y())
                            .arg(seen.width())
                            .arg(seen.height())
                            .arg(m_window->width())
                            .arg(m_window->height());
            return false;
        }
        QQuickItem *found = inputItemAt(seen.center());
        if (found != i && !i->isAncestorOf(found) && !passingOver(found)) {
            m_error = what + QStringLiteral(" is covered by ")
                      + (found ? describe(found) : QStringLiteral("nothing that takes input"));
            return false;
        }
    }
    const QString textFault = textLayoutFault(roots, windowRect);
    if (!textFault.isEmpty()) {
        m_error = screen + QStringLiteral(": ") + textFault;
        return false;
    }
    return checkIconsDrawn(screen);
}

bool AppWindowFixture::checkIconsDrawn(const QString &screen)
{
    const QString glyph = glyphIconUnder(m_window->contentItem());
    if (glyph.isEmpty())
        return true;
    m_error = screen + QStringLiteral(": ") + glyph;
    return false;
}

bool AppWindowFixture::clickItem(QQuickItem *i, const QString &name)
{
    if (!i) {
        m_error = name + QStringLiteral(" is not shown");
        return false;
    }
    if (!i->isEnabled()) {
        m_error = name + QStringLiteral(" is disabled");
        return false;
    }
    if (i->width() <= 0 || i->height() <= 0) {
        m_error = name + QStringLiteral(" has no size");
        return false;
    }
    // Each wait below lets the scene change: the item may go away meanwhile.
    const QPointer<QQuickItem> guard(i);
    const auto gone = [&] {
        if (guard)
            return false;
        m_error = name + QStringLiteral(" went away while it was being reached");
        return true;
    };
    if (!waitStill(guard)) {
        if (gone())
            return false;
        m_error = name + QStringLiteral(" does not stop moving");
        return false;
    }
    // Scroll it into view first, as a person turns the wheel over each list that holds it,
    // innermost first.
    for (QQuickItem *list = flickableAncestor(i); list; list = flickableAncestor(list)) {
        int stuck = 0;
        for (int step = 0;; ++step) {
            const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            const QPointF c = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).center();
            const bool xOut = c.x() < view.left() || c.x() > view.right();
            const bool yOut = c.y() < view.top() || c.y() > view.bottom();
            if (!xOut && !yOut)
                break;
            const QPointF before(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            if (yOut)
                wheel(list, c.y() > view.center().y() ? 1 : -1);
            else
                wheel(list, c.x() > view.center().x() ? 1 : -1, Qt::Horizontal);
            const QPointer<QQuickItem> listGuard(list);
            if (!QTest::qWaitFor([&] { return !listGuard || !list->property("moving").toBool(); }, 3000)) {
                m_error = name + QStringLiteral(": its list did not stop moving");
                return false;
            }
            if (gone())
                return false;
            if (!listGuard) {
                m_error = name + QStringLiteral(": its list went away");
                return false;
            }
            const QPointF after(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            stuck = after == before ? stuck + 1 : 0;
            if (stuck > 3 || step > 80) {
                m_error = name
                          + QStringLiteral(" cannot be scrolled into view (at %1,%2; view %3,%4 %5x%6 of %7x%8)")
                                .arg(c.x())
                                .arg(c.y())
                                .arg(view.x())
                                .arg(view.y())
                                .arg(view.width())
                                .arg(view.height())
                                .arg(list->property("contentWidth").toDouble())
                                .arg(list->property("contentHeight").toDouble());
                return false;
            }
        }
    }
    // A page on its way back (a pop whose transition has not begun on a busy machine) is waited
    // for, as a person waits for it; then it must stand still again.
    const auto inWindow = [&] {
        if (!guard)
            return false;
        const QRectF seen = visibleSceneRect(i);
        return !seen.isEmpty() && QRectF(0, 0, m_window->width(), m_window->height()).contains(seen.center());
    };
    if (!QTest::qWaitFor(inWindow, 3000) || !waitStill(guard)) {
        if (gone())
            return false;
        m_error = name + QStringLiteral(" lies outside the window");
        return false;
    }
    QPointF c = visibleSceneRect(i).center();
    // A list still moving takes a press to stop itself, not for the item under it: wait for the
    // lists that hold it to come to rest, as a person does. A list that stands still on the screen
    // yet still counts itself moving (a wheel's flick whose end a busy machine missed) is stopped
    // as a person's first press would stop it.
    for (QQuickItem *list = flickableAncestor(i); list; list = flickableAncestor(list)) {
        const auto atRest = [&] { return !list->property("moving").toBool(); };
        QPointF last(list->property("contentX").toDouble(), list->property("contentY").toDouble());
        QElapsedTimer still;
        still.start();
        const auto restOrStill = [&] {
            if (atRest())
                return true;
            const QPointF now(list->property("contentX").toDouble(), list->property("contentY").toDouble());
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 1000;
        };
        if (QTest::qWaitFor(restOrStill, 10000) && !atRest())
            QMetaObject::invokeMethod(list, "cancelFlick");
        if (!QTest::qWaitFor(atRest, 2000)) {
            m_error = name + QStringLiteral(": its list does not come to rest");
            return false;
        }
    }
    // Something passing over it (a sheet on its way out) is waited for, as a person waits; the
    // point is taken where the item lies now, in the window (a page may have begun to slide).
    QQuickItem *found = nullptr;
    const QRectF window(0, 0, m_window->width(), m_window->height());
    const bool reachable = QTest::qWaitFor(
        [&] {
            if (!guard)
                return true;
            c = visibleSceneRect(i).center();
            found = window.contains(c) ? inputItemAt(c) : nullptr;
            return found && (found == i || i->isAncestorOf(found));
        },
        3000);
    if (gone())
        return false;
    if (!reachable) {
        m_error = name + QStringLiteral(" is covered by ") + (found ? describe(found) : QStringLiteral("nothing"));
        return false;
    }
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    return true;
}

bool AppWindowFixture::click(const QString &name)
{
    waitSettled(*this);
    bool done = false;
    // An item made anew while it was being reached (its list rebuilt) is aimed at again, as a
    // person aims at what is shown now.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        const QPointer<QQuickItem> target = item(name);
        done = clickItem(target, name);
        if (!done && (target || !item(name)))
            break;
    }
    if (!done)
        qWarning().noquote() << "[input]" << m_error;
    return done;
}

bool AppWindowFixture::type(const QString &field, const QString &text)
{
    waitSettled(*this);
    QQuickItem *f = item(field);
    const QPointer<QQuickItem> input =
        f ? (f->objectName() == QStringLiteral("input") ? f : findVisible(f, QStringLiteral("input"))) : nullptr;
    if (!input) {
        m_error = field + QStringLiteral(" has no input shown");
        return false;
    }
    if (!clickItem(input, field)) {
        qWarning().noquote() << "[input]" << m_error;
        return false;
    }
    if (!QTest::qWaitFor([&] { return !input || input->hasActiveFocus(); }, 2000) || !input) {
        m_error = field + QStringLiteral(" took no focus from a click");
        return false;
    }
    keyClick(Qt::Key_A, Qt::ControlModifier);
    keyClick(Qt::Key_Backspace);
    typeText(text);
    return true;
}

void AppWindowFixture::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
}

void AppWindowFixture::typeText(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(m_window, Qt::Key_Return);
            continue;
        }
        // Printable ASCII has key codes of its upper-case letter; anything else comes as text.
        const ushort u = c.toUpper().unicode();
        const auto key =
            (u > 0x20 && u < 0x7f) ? Qt::Key(u) : (c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Click, m_window, key, QString(c), Qt::NoModifier);
    }
}

void AppWindowFixture::drag(QPointF from, QPointF to, int steps)
{
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int s = 1; s <= steps; ++s) {
        const QPointF p = from + (to - from) * (double(s) / steps);
        QTest::mouseMove(m_window, p.toPoint(), 16);
    }
    QTest::qWait(50);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 16);
}

bool AppWindowFixture::pullDown(const QString &list, qreal distance)
{
    waitSettled(*this);
    QQuickItem *l = item(list);
    if (!l || l->width() <= 0 || l->height() <= distance) {
        m_error = list + QStringLiteral(" is not shown with room to pull");
        return false;
    }
    const QPointF from = l->mapToScene(QPointF(l->width() / 2, 24));
    // Slowly, and held at the end, so that nothing flicks on release.
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int s = 1; s <= 20; ++s)
        QTest::mouseMove(m_window, (from + QPointF(0, distance * s / 20)).toPoint(), 16);
    QTest::qWait(150);
    QTest::mouseMove(m_window, (from + QPointF(0, distance)).toPoint(), 150);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, (from + QPointF(0, distance)).toPoint(), 16);
    return true;
}

void AppWindowFixture::wheel(QQuickItem *target, int notches, Qt::Orientation orientation)
{
    const QPointF local(target->width() / 2, target->height() / 2);
    const QPointF scene = target->mapToScene(local);
    QWheelEvent event(scene, m_window->mapToGlobal(scene), QPoint(),
                      orientation == Qt::Vertical ? QPoint(0, -120 * notches) : QPoint(-120 * notches, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The list works out the wheel's speed from the events' times: they must advance.
    m_wheelStamp += 120;
    event.setTimestamp(m_wheelStamp);
    QCoreApplication::sendEvent(m_window, &event);
}

bool AppWindowFixture::resizeWindow(QSize size)
{
    if (!m_window)
        return false;
    m_window->resize(size);
    const bool done = QTest::qWaitFor([&] { return m_window->contentItem()->size() == QSizeF(size); }, 5000);
    QTest::qWait(100);
    if (!done)
        m_error = QStringLiteral("the window did not take the size %1x%2").arg(size.width()).arg(size.height());
    return done;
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
    const qreal paintedHeight = picture->property("paintedHeight").isValid()
                                    ? qMin(picture->height(), picture->property("paintedHeight").toReal())
                                    : picture->height();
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
    picture->setOpacity(0);
    const QImage behind = m_window->grabWindow();
    picture->setOpacity(opacity);

    if (near(at(shown, area.center()), at(behind, area.center()), 24)) {
        m_error = QStringLiteral("the picture is not drawn at its centre");
        return false;
    }
    const QList<QPair<QString, QPointF>> corners{
        {QStringLiteral("top left"), area.topLeft() + QPointF(1, 1)},
        {QStringLiteral("top right"), area.topRight() + QPointF(-2, 1)},
        {QStringLiteral("bottom left"), area.bottomLeft() + QPointF(1, -2)},
        {QStringLiteral("bottom right"), area.bottomRight() + QPointF(-2, -2)},
    };
    for (const auto &[name, point] : corners) {
        if (!near(at(shown, point), at(behind, point), 8)) {
            m_error = QStringLiteral("the %1 corner shows the picture (%2 instead of %3)")
                          .arg(name, at(shown, point).name(), at(behind, point).name());
            return false;
        }
    }
    return true;
}

} // namespace verta::testing
