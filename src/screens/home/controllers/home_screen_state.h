#pragma once

#include "features/home/domain/home_module_tile.h"
#include "screens/home/controllers/home_tile_list_model.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/profile/domain/profile.h"
#include "features/publishing/data/publishing_rights.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace verta::l10n {
class AppLocalizations;
}
namespace verta::locale {
class AppLocaleController;
}

namespace verta::presentation {

// The state of the home screen: the member's tile order, the eight tiles built from the watched
// providers (publishing and administration locks, the two badges), the order editor's mode and
// the installed version. Navigation, snack bars and the drawer are asked for through signals,
// and only while this object (the screen) exists.
//
// Opening: the version and the stored tile order load at once; after the first frame the screen
// calls afterFirstFrame(), which completes a registration begun while signed out.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tileOrder READ tileOrder NOTIFY tileOrderChanged)
    Q_PROPERTY(verta::presentation::HomeTileListModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool reorderMode READ reorderMode NOTIFY reorderModeChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
    Q_PROPERTY(bool pendingDraftHandled READ pendingDraftHandled NOTIFY pendingDraftHandledChanged)
    // The window showing the screen: its next frame counts as the screen's first.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static const QString kFeedbackLocation;  // "/feedback"
    static const QString kSignedOutLocation; // "/auth"

    explicit HomeScreenState(QObject *parent = nullptr);
    // Reads the providers of `container` (the application's unless given).
    HomeScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~HomeScreenState() override;

    QStringList tileOrder() const { return m_tileOrder; }
    HomeTileListModel *tiles() const { return m_tiles; }
    bool reorderMode() const { return m_reorderMode; }
    // The version name, "+" and the build number; empty until known.
    QString versionLabel() const { return m_versionLabel.value_or(QString()); }
    bool pendingDraftHandled() const { return m_pendingDraftHandled; }
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // The eight tiles for the current state, in the member's order.
    QList<home::HomeModuleTile> buildEightTiles();

    // Taps the tile `id`: its action when enabled, its locked action when locked. False when the
    // tile is unknown or the chosen action is none.
    Q_INVOKABLE bool tapTile(const QString &id);
    // The order editor's drop: the row taken from `oldIndex` and dropped at `newIndex`, counted
    // before the removal. Shown at once, then saved.
    Q_INVOKABLE void moveTile(int oldIndex, int newIndex);
    Q_INVOKABLE void toggleReorderMode();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void signOut();
    // Runs once, after the screen's first frame: completes a pending registration.
    Q_INVOKABLE void afterFirstFrame();

    // The tile grid's geometry (HomeTileGridLayout) for the QML grid.
    Q_INVOKABLE int gridColumns(bool landscape, double availableWidth) const;
    Q_INVOKABLE double gridCellAspectRatio(double availableWidth) const;
    Q_INVOKABLE bool isLandscape(double windowWidth, double windowHeight) const;

    QCoro::Task<void> runSignOut();
    QCoro::Task<void> runPendingRegistration();
    QCoro::Task<void> runLoadTileOrder();
    QCoro::Task<void> runSaveTileOrder(QStringList order);

Q_SIGNALS:
    void tileOrderChanged();
    void reorderModeChanged();
    void versionLabelChanged();
    void pendingDraftHandledChanged();
    void windowChanged();
    void message(const QString &text);
    void pushLocation(const QString &location);
    void replaceLocation(const QString &location);
    void closeDrawer();

private:
    void watchProviders();
    void rebuild();
    void setTileOrder(QStringList order);
    void setPendingDraftHandled(bool handled);
    void openRoute(const QString &location);

    const l10n::AppLocalizations &texts() const;

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    HomeTileListModel *m_tiles;
    state::Subscription m_profileSub;
    std::shared_ptr<publishing::PublishingRights> m_rights;
    state::Subscription m_pendingCountSub;
    std::shared_ptr<hub::HubCounters> m_hub;
    QStringList m_tileOrder;
    bool m_reorderMode = false;
    bool m_pendingDraftHandled = false;
    bool m_firstFrameSeen = false;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    std::optional<QString> m_versionLabel;
    std::optional<profile::Profile> m_profile;
    int m_pendingAuthorRequests = 0;
    int m_lirrelBadgeCount = 0;
};

} // namespace verta::presentation
