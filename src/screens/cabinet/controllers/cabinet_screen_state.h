#pragma once

#include "core/network/connectivity.h"
#include "screens/cabinet/controllers/cabinet_menu_model.h"
#include "screens/cabinet/controllers/portal_chip_model.h"
#include "features/portals/domain/portal_access.h"
#include "features/profile/domain/profile.h"
#include "features/publishing/data/publishing_rights.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

namespace verta::locale {
class AppLocaleController;
}

namespace verta::presentation {

// The member's cabinet (routes "/cabinet" and "/cabinet/:portal"). It keeps no state of its own:
// it follows the cabinet profile (with its offline copy and save time), the connectivity, the
// portals, the chosen portal and whether publishing entries show, and turns them into what the
// screen shows:
// - the offline banner, while offline and the member's offline copy has a save time;
// - `menu`: two entries, five with publishing;
// - the profile section (`profileStatus` Loading, Error with `profileErrorText`, Loaded with the
//   card's texts);
// - the portals (`portalsStatus` Hidden while loading and for no portal, Error with
//   `portalsErrorText`, List with the chips and the card of the resolved portal: the route's key,
//   else the chosen one, the first portal when no portal has it).
// refresh() reads the registrations, portals and profiles again (`refreshing` until the portals
// and the cabinet profile have been read);
// selectPortal() stores the choice without waiting for it.
class CabinetScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString routePortalKey READ routePortalKey WRITE setRoutePortalKey NOTIFY changed)
    Q_PROPERTY(bool offlineBannerShown READ offlineBannerShown NOTIFY changed)
    Q_PROPERTY(QString offlineBannerText READ offlineBannerText NOTIFY changed)
    Q_PROPERTY(verta::presentation::CabinetMenuModel *menu READ menu CONSTANT)
    Q_PROPERTY(ProfileStatus profileStatus READ profileStatus NOTIFY changed)
    Q_PROPERTY(QString profileErrorText READ profileErrorText NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString fullName READ fullName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(QString city READ city NOTIFY changed)
    Q_PROPERTY(QString coordinates READ coordinates NOTIFY changed)
    Q_PROPERTY(PortalsStatus portalsStatus READ portalsStatus NOTIFY changed)
    Q_PROPERTY(QString portalsErrorText READ portalsErrorText NOTIFY changed)
    Q_PROPERTY(QString portalsSubtitle READ portalsSubtitle NOTIFY changed)
    Q_PROPERTY(verta::presentation::PortalChipModel *portalChips READ portalChips CONSTANT)
    Q_PROPERTY(QString portalTitle READ portalTitle NOTIFY changed)
    Q_PROPERTY(QString portalRaceLine READ portalRaceLine NOTIFY changed)
    Q_PROPERTY(QString portalStatusLine READ portalStatusLine NOTIFY changed)
    Q_PROPERTY(QString portalEmailLine READ portalEmailLine NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

public:
    enum class ProfileStatus { Loading, Error, Loaded };
    Q_ENUM(ProfileStatus)
    enum class PortalsStatus { Hidden, Error, List };
    Q_ENUM(PortalsStatus)

    explicit CabinetScreenState(QObject *parent = nullptr);
    CabinetScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString routePortalKey() const { return m_routeKey; }
    void setRoutePortalKey(const QString &key);
    bool offlineBannerShown() const;
    QString offlineBannerText() const;
    CabinetMenuModel *menu() { return &m_menu; }
    // The menu's entries with or without the publishing ones.
    static QList<CabinetMenuEntry> menuEntries(bool publishing);
    ProfileStatus profileStatus() const;
    QString profileErrorText() const;
    QString avatarUrl() const;
    QString nickname() const;
    QString fullName() const;
    QString email() const;
    QString phone() const;
    QString city() const;
    QString coordinates() const;
    PortalsStatus portalsStatus() const;
    QString portalsErrorText() const;
    QString portalsSubtitle() const;
    PortalChipModel *portalChips() { return &m_chips; }
    QString portalTitle() const;
    QString portalRaceLine() const;
    QString portalStatusLine() const;
    QString portalEmailLine() const;
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void selectPortal(const QString &key);

    // The hint for a profile failure caused by a recursing access rule; empty for any other.
    static QString profileErrorHint(const QString &errorText);
    // The portal shown for `selectedKey`: the first with that key, else the first; none for none.
    static std::optional<portals::PortalAccess> resolveSelected(const QList<portals::PortalAccess> &portals,
                                                                const std::optional<QString> &selectedKey);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runRefresh();
    void recompute();
    const profile::Profile *loadedProfile() const;

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    std::shared_ptr<network::Connectivity> m_connectivity;
    std::shared_ptr<publishing::PublishingRights> m_rights;
    std::vector<state::Subscription> m_subs;
    QString m_routeKey;
    state::AsyncValue<profile::Profile> m_profile;
    state::AsyncValue<std::optional<QDateTime>> m_savedAt;
    state::AsyncValue<QList<portals::PortalAccess>> m_portals;
    state::AsyncValue<std::optional<QString>> m_selectedKey;
    std::optional<portals::PortalAccess> m_resolved;
    PortalChipModel m_chips;
    CabinetMenuModel m_menu;
    bool m_refreshing = false;
};

} // namespace verta::presentation
