/*
 * Gathers what the home screen shows into one object for QML. The watched providers and the locale
 * controller store their results in members and call rebuild(), which makes the whole tile list
 * again and hands it to the list model. Sign-out, registration and the tile order run in
 * coroutines whose failures end as a message or a log line. These can outlast the screen, so after
 * a wait they test a QPointer or use only what their own frame holds. The registration step is
 * held back until the window has swapped a frame.
 */
#include "screens/home/controllers/home_screen_state.h"

#include "core/errors/error_texts.h"

#include "core/auth/auth_controller.h"
#include "core/locale/app_locale_controller.h"
#include "features/home/data/home_tile_order_prefs.h"
#include "features/home/domain/home_tile_grid_layout.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/data/profile_repository.h"
#include "features/publishing/data/author_requests_repository.h"
#include "features/publishing/data/publishing_providers.h"
#include "features/publishing/ui/become_author_dialog.h"
#include "features/registrations/data/registration_providers.h"
#include "features/registrations/application/registration_controller.h"
#include "l10n/app_localizations.h"
#include "platform/appinfo/app_version_info.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"

#include <QLoggingCategory>
#include <QPointer>

namespace verta::presentation {

namespace {
Q_LOGGING_CATEGORY(lcHome, "verta.home")
} // namespace

const QString HomeScreenState::kFeedbackLocation = QStringLiteral("/feedback");
const QString HomeScreenState::kSignedOutLocation = QStringLiteral("/auth");

namespace {

// The parameters are taken by value so that the coroutine frame owns them: the lambda that starts
// this may be gone while the save is still running.
QCoro::Task<void> saveOrderIn(QPointer<HomeScreenState> self, QStringList order)
{
    if (!self)
        co_return;
    auto task = self->runSaveTileOrder(std::move(order));
    co_await std::move(task);
}

// Both pointers are weak, because the screen and the container may each be destroyed before the
// dialog is finished.
QCoro::Task<void> becomeAuthorIn(QPointer<QObject> context, QPointer<state::ProviderContainer> container)
{
    if (!container)
        co_return;
    auto task = publishing::showBecomeAuthorDialog(context, container.data());
    co_await std::move(task);
}

} // namespace

const l10n::AppLocalizations &HomeScreenState::texts() const
{
    return l10n::lookupAppLocalizations(m_locale->shownLanguageCode());
}

HomeScreenState::HomeScreenState(QObject *parent) : HomeScreenState(app::appContainer(), parent) {}

// The tile order starts as the built-in list of ids, so the screen has tiles to show before the
// stored order has been read.
HomeScreenState::HomeScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider)),
      m_tiles(new HomeTileListModel(this)), m_tileOrder(home::homeTileIds())
{
    // Labels are copied into the tiles when they are built, so a language change needs a rebuild.
    connect(m_locale.get(), &locale::AppLocaleController::changed, this, &HomeScreenState::rebuild);
    watchProviders();
    // The hub's badge count is read after the listeners in watchProviders() are set up, so a
    // rebuild they cause does not have it yet. This one does.
    rebuild();

    // The version, then the stored order; neither waits for the other.
    m_versionLabel = appinfo::AppVersionInfo::current().label();
    Q_EMIT versionLabelChanged();
    async::fireAndForgetOn(this, &HomeScreenState::runLoadTileOrder);
}

HomeScreenState::~HomeScreenState() = default;

// The listeners fire at once and may call rebuild() before m_rights is read, which is why
// buildEightTiles() tests that pointer. Both the tile model and the tile order must therefore
// exist before this is called.
void HomeScreenState::watchProviders()
{
    using ProfileValue = state::AsyncValue<std::optional<profile::Profile>>;

    m_profileSub = m_container.listen(
        profile::currentUserProfileProvider,
        [this](const ProfileValue &value) {
            // None while loading or after a failure.
            m_profile = value.hasValue() && !value.isLoading() && !value.hasError() ? value.value()
                                                                                    : std::optional<profile::Profile>();
            rebuild();
        },
        state::ListenMode::FireImmediately);
    m_rights = m_container.read(publishing::publishingRightsProvider);
    connect(m_rights.get(), &publishing::PublishingRights::changed, this, &HomeScreenState::rebuild);
    m_pendingCountSub = m_container.listen(
        publishing::pendingAuthorRequestsCountProvider,
        [this](const state::AsyncValue<int> &value) {
            // Unlike the profile above, the count is kept during a reload that still carries a
            // value. The profile is dropped while loading, which locks the administration tile
            // until the answer is in.
            m_pendingAuthorRequests = value.hasValue() && !value.hasError() ? value.value() : 0;
            rebuild();
        },
        state::ListenMode::FireImmediately);
    m_hub = m_container.read(hub::hubNotificationsProvider);
    m_lirrelBadgeCount = m_hub->lirrelBadgeCount();
    connect(m_hub.get(), &hub::HubCounters::changed, this, [this] {
        // The signal does not say which counter moved, so the shown count is compared and the
        // tiles are rebuilt only when it differs.
        if (m_hub->lirrelBadgeCount() == m_lirrelBadgeCount)
            return;
        m_lirrelBadgeCount = m_hub->lirrelBadgeCount();
        rebuild();
    });
}

// Makes the tiles keyed by id in a fixed sequence, then copies them out in the member's order. The
// locks and badges come from the members as they are at the moment of the call.
QList<home::HomeModuleTile> HomeScreenState::buildEightTiles()
{
    const l10n::AppLocalizations &t = texts();
    // The tiles carry their actions with them and may be held longer than the screen, so the
    // actions keep a weak pointer and do nothing once it is null.
    QPointer<HomeScreenState> self(this);
    const auto open = [self](const QString &location) {
        return [self, location] {
            if (self)
                self->openRoute(location);
        };
    };
    const bool admin = m_profile && m_profile->isPortalAdmin();

    QHash<QString, home::HomeModuleTile> byId;
    // The returned reference points into the hash, and a later insert may move its contents.
    // Finish with one tile before adding the next, as is done for "publish" before "chat" is
    // added.
    const auto add = [&byId](QString id, QString icon, QString label,
                             std::function<void()> onTap) -> home::HomeModuleTile & {
        home::HomeModuleTile tile;
        tile.id = id;
        tile.icon = std::move(icon);
        tile.label = std::move(label);
        tile.onTap = std::move(onTap);
        return *byId.insert(id, std::move(tile));
    };
    add(QStringLiteral("events"), QStringLiteral("event"), t.homeTileEvents(), open(QStringLiteral("/events")));
    add(QStringLiteral("news"), QStringLiteral("article"), t.homeTileNews(), open(QStringLiteral("/news")));
    home::HomeModuleTile &publish = add(QStringLiteral("publish"), QStringLiteral("edit_note"), t.homeTilePublish(),
                                        open(QStringLiteral("/publishing")));
    // Until the rights object has been read the tile is locked, and a tap then takes the
    // onDisabledTap path to the author dialog.
    publish.enabled = m_rights && m_rights->entryPointsShown();
    publish.onDisabledTap = [self, container = QPointer<state::ProviderContainer>(&m_container)] {
        if (!self || !container)
            return;
        async::fireAndForget(
            [context = QPointer<QObject>(self.data()), container] { return becomeAuthorIn(context, container); });
    };
    add(QStringLiteral("chat"), QStringLiteral("forum"), t.homeTileChat(), open(QStringLiteral("/chat"))).badge =
        home::homeTileBadge(m_lirrelBadgeCount);
    add(QStringLiteral("shop"), QStringLiteral("storefront"), t.homeTileShop(), open(QStringLiteral("/shop")));
    add(QStringLiteral("cabinet"), QStringLiteral("badge"), t.homeTileCabinet(), open(QStringLiteral("/cabinet")));
    home::HomeModuleTile &adminTile = add(QStringLiteral("admin"), QStringLiteral("admin_panel_settings"),
                                          t.homeTileAdmin(), open(QStringLiteral("/admin")));
    adminTile.enabled = admin;
    // The number of waiting requests is given only to administrators; for others the locked tile
    // has no badge at all.
    adminTile.badge = admin ? home::homeTileBadge(m_pendingAuthorRequests) : std::nullopt;
    add(QStringLiteral("settings"), QStringLiteral("settings"), t.homeTileSettings(),
        open(QStringLiteral("/settings")));

    QList<home::HomeModuleTile> ordered;
    ordered.reserve(m_tileOrder.size());
    // The order decides what is shown: an id with no tile is skipped, and a tile whose id is not
    // in the order is left out. With the order "news", "other", "events" the result is two tiles,
    // news first.
    for (const QString &id : m_tileOrder) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            ordered.append(*it);
    }
    return ordered;
}

void HomeScreenState::rebuild()
{
    m_tiles->setTiles(buildEightTiles());
}

bool HomeScreenState::tapTile(const QString &id)
{
    // Built afresh rather than taken from the model, so the tap follows the current locks.
    const QList<home::HomeModuleTile> tiles = buildEightTiles();
    for (const home::HomeModuleTile &tile : tiles) {
        if (tile.id == id)
            return tile.tap();
    }
    return false;
}

void HomeScreenState::openRoute(const QString &location)
{
    Q_EMIT pushLocation(location);
}

// Changes only what is shown and does not save, so applying the order just loaded does not write
// it back.
void HomeScreenState::setTileOrder(QStringList order)
{
    if (order == m_tileOrder)
        return;
    m_tileOrder = std::move(order);
    Q_EMIT tileOrderChanged();
    rebuild();
}

void HomeScreenState::moveTile(int oldIndex, int newIndex)
{
    const QStringList next = home::reorderHomeTiles(m_tileOrder, oldIndex, newIndex);
    // A drop that leaves the order as it was causes neither a signal nor a write.
    if (next == m_tileOrder)
        return;
    setTileOrder(next);
    // The save gets its own copy of the order, so a further move does not alter what is being
    // written. If it fails, the new order stays on screen and the failure is only logged.
    async::fireAndForget([self = QPointer<HomeScreenState>(this), next] { return saveOrderIn(self, next); });
}

void HomeScreenState::toggleReorderMode()
{
    m_reorderMode = !m_reorderMode;
    Q_EMIT reorderModeChanged();
}

void HomeScreenState::openFeedback()
{
    Q_EMIT closeDrawer();
    openRoute(kFeedbackLocation);
}

void HomeScreenState::signOut()
{
    Q_EMIT closeDrawer();
    async::fireAndForgetOn(this, &HomeScreenState::runSignOut);
}

void HomeScreenState::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // Drops the link to the previous window first, so that its frames are no longer listened to.
    disconnect(m_frameConnection);
    m_window = window;
    // The frame is swapped on the render thread; the completion runs here, on the UI thread.
    if (m_window && !m_firstFrameSeen)
        m_frameConnection = connect(m_window, &QQuickWindow::frameSwapped, this, &HomeScreenState::afterFirstFrame,
                                    Qt::QueuedConnection);
    Q_EMIT windowChanged();
}

void HomeScreenState::afterFirstFrame()
{
    // frameSwapped comes with every frame, so the link is cut after the first. Calls already
    // queued can still arrive after that, and m_firstFrameSeen turns them away.
    disconnect(m_frameConnection);
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    async::fireAndForgetOn(this, &HomeScreenState::runPendingRegistration);
}

int HomeScreenState::gridColumns(bool landscape, double availableWidth) const
{
    return home::HomeTileGridLayout::columns(landscape, availableWidth);
}

double HomeScreenState::gridCellAspectRatio(double availableWidth) const
{
    return home::HomeTileGridLayout::cellAspectRatio(availableWidth);
}

bool HomeScreenState::isLandscape(double windowWidth, double windowHeight) const
{
    return home::HomeTileGridLayout::isLandscape(windowWidth, windowHeight);
}

void HomeScreenState::setPendingDraftHandled(bool handled)
{
    if (handled == m_pendingDraftHandled)
        return;
    m_pendingDraftHandled = handled;
    Q_EMIT pendingDraftHandledChanged();
}

// The error text is kept in a local because it must be taken inside the catch block, while the
// screen may only be used after the check that it still exists.
QCoro::Task<void> HomeScreenState::runSignOut()
{
    QPointer<HomeScreenState> self(this);
    const auto controller = m_container.notifier(auth::authControllerProvider);
    std::optional<QString> failure;
    try {
        auto task = controller->signOut();
        co_await std::move(task);
    } catch (...) {
        failure = userFacingErrorMessage(std::current_exception());
    }
    // The screen may have been destroyed during the wait. Even texts() reads a member, so nothing
    // of this object may be touched before this test.
    if (!self)
        co_return;
    if (failure)
        Q_EMIT self->message(texts().homeSignOutError(*failure));
    else
        Q_EMIT self->replaceLocation(kSignedOutLocation);
}

QCoro::Task<void> HomeScreenState::runPendingRegistration()
{
    if (m_pendingDraftHandled)
        co_return;
    // Read once, not watched. A page built twice by a navigation may get here twice: the
    // controller lets a second call share the completion already running.
    if (!m_container.read(registrations::pendingRegistrationDraftProvider))
        co_return;
    // Marked before the wait, so a second call on this object returns at the first test while the
    // completion is running.
    setPendingDraftHandled(true);
    QPointer<HomeScreenState> self(this);
    const auto controller = m_container.notifier(registrations::registrationControllerProvider);
    std::optional<QString> failure;
    try {
        auto task = controller->finalizePendingDraftAfterAuth();
        co_await std::move(task);
    } catch (...) {
        failure = userFacingErrorMessage(std::current_exception());
    }
    if (!self || !failure)
        co_return;
    // Only a failure takes the mark back, so that a later run is not turned away. Success leaves
    // it set and shows nothing.
    self->setPendingDraftHandled(false);
    Q_EMIT self->message(texts().homePendingRegistrationError(*failure));
}

QCoro::Task<void> HomeScreenState::runLoadTileOrder()
{
    QPointer<HomeScreenState> self(this);
    state::ProviderContainer &container = m_container;
    std::optional<QStringList> order;
    try {
        auto opening = container.readFuture(prefs::sharedPreferencesProvider);
        const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
        auto loading = home::HomeTileOrderPrefs(store).load();
        order = co_await std::move(loading);
    } catch (...) {
        qCWarning(lcHome).noquote() << QStringLiteral("tile order: ") + errorText(std::current_exception());
    }
    // After a failed read `order` is empty and the order already shown stays.
    if (self && order)
        self->setTileOrder(*order);
}

// Needs no check that the screen still exists: the container is used only before the first wait,
// and after it the work rests on the store and the order, both held in the frame.
QCoro::Task<void> HomeScreenState::runSaveTileOrder(QStringList order)
{
    state::ProviderContainer &container = m_container;
    try {
        auto opening = container.readFuture(prefs::sharedPreferencesProvider);
        const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
        auto saving = home::HomeTileOrderPrefs(store).save(std::move(order));
        co_await std::move(saving);
    } catch (...) {
        qCWarning(lcHome).noquote() << QStringLiteral("tile order not saved: ") + errorText(std::current_exception());
    }
}

} // namespace verta::presentation
