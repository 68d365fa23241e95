/*
 * Gathers several independent sources into one screen. Each subscription stores its latest value
 * in a member and calls recompute(), which resolves the portal, refills the chip and menu models
 * and then emits the single `changed` signal. Most texts are not stored: the getters work them out
 * from those members on each read, so a getter is right as soon as its source member is. An error
 * on the profile or the portals takes precedence over a value held beside it. refresh() only
 * invalidates and waits; fresh data arrives by the same subscriptions.
 */
#include "screens/cabinet/controllers/cabinet_screen_state.h"

#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "core/network/network_providers.h"
#include "features/portals/application/portal_providers.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/domain/profile_field_display.h"
#include "features/publishing/data/publishing_rights.h"
#include "features/registrations/data/registration_providers.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace verta::presentation {

namespace {
Q_LOGGING_CATEGORY(lcCabinet, "verta.cabinet")
} // namespace

using portals::PortalAccess;
using profile::Profile;

CabinetScreenState::CabinetScreenState(QObject *parent) : CabinetScreenState(app::appContainer(), parent) {}

CabinetScreenState::CabinetScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider)),
      m_connectivity(container.read(network::connectivityProvider)),
      m_rights(container.read(publishing::publishingRightsProvider))
{
    using state::ListenMode;
    // A listener that fires at once runs recompute() inside the constructor, before the later
    // sources are subscribed. So m_rights has to be set in the initializer list, and recompute()
    // has to cope with values that have not arrived yet.
    m_subs.push_back(m_container.listen(
        profile::unifiedCabinetProfileProvider,
        [this](const state::AsyncValue<Profile> &v) {
            m_profile = v;
            recompute();
        },
        ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        profile::profileSnapshotSavedAtProvider,
        [this](const state::AsyncValue<std::optional<QDateTime>> &v) {
            m_savedAt = v;
            recompute();
        },
        ListenMode::FireImmediately));
    connect(m_connectivity.get(), &network::Connectivity::offlineChanged, this, &CabinetScreenState::recompute);
    m_subs.push_back(m_container.listen(
        portals::portalAccessesProvider,
        [this](const state::AsyncValue<QList<PortalAccess>> &v) {
            m_portals = v;
            recompute();
        },
        ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        portals::selectedPortalKeyProvider,
        [this](const state::AsyncValue<std::optional<QString>> &v) {
            m_selectedKey = v;
            recompute();
        },
        ListenMode::FireImmediately));
    connect(m_rights.get(), &publishing::PublishingRights::changed, this, &CabinetScreenState::recompute);
    // Fills the models from the state in hand, whatever the subscriptions above have delivered so
    // far.
    recompute();
    // A language change skips recompute(): neither the chips nor the menu take text from the
    // locale, and nickname() and fullName() look the language up on each read.
    connect(m_locale.get(), &locale::AppLocaleController::changed, this, &CabinetScreenState::changed);
}

void CabinetScreenState::setRoutePortalKey(const QString &key)
{
    if (key == m_routeKey)
        return;
    m_routeKey = key;
    recompute();
}

std::optional<PortalAccess> CabinetScreenState::resolveSelected(const QList<PortalAccess> &portals,
                                                                const std::optional<QString> &selectedKey)
{
    if (portals.isEmpty())
        return std::nullopt;
    // With portals a and b, the key "b" gives b, while "z" and an absent key both give a. A key
    // left over from a portal that has gone therefore still shows a card.
    if (selectedKey) {
        for (const PortalAccess &p : portals) {
            if (p.key == *selectedKey)
                return p;
        }
    }
    return portals.first();
}

void CabinetScreenState::recompute()
{
    // Cleared first, so that while the portals load or after they fail no card is left from an
    // earlier list.
    m_resolved.reset();
    QList<PortalChip> chips;
    if (const QList<PortalAccess> *list = m_portals.hasError() ? nullptr : m_portals.valueOrNull()) {
        std::optional<QString> selected;
        // A route key rules out the stored choice even when no portal has it: with portals a and
        // b, route "z" and choice "b", the result is a, not b. The stored choice counts only when
        // the route names no portal.
        if (!m_routeKey.isEmpty())
            selected = m_routeKey;
        else if (const std::optional<QString> *chosen = m_selectedKey.valueOrNull())
            selected = *chosen;
        m_resolved = resolveSelected(*list, selected);
        // The mark follows the resolved portal, not the requested key, so a fallback to the first
        // portal marks that portal's chip.
        for (const PortalAccess &p : *list)
            chips.append({p.key, p.title, m_resolved && p.key == m_resolved->key});
    }
    m_chips.setChips(chips);
    m_menu.setEntries(menuEntries(m_rights->entryPointsShown()));
    // Emitted last, so that a handler reading the properties finds the chips, the menu and the
    // card already in step.
    Q_EMIT changed();
}

const Profile *CabinetScreenState::loadedProfile() const
{
    // The pointer leads into m_profile: use it at once and do not keep it past the next profile
    // update.
    return m_profile.hasError() ? nullptr : m_profile.valueOrNull();
}

bool CabinetScreenState::offlineBannerShown() const
{
    const std::optional<QDateTime> *savedAt = m_savedAt.hasError() ? nullptr : m_savedAt.valueOrNull();
    // Two levels are tested: the pointer is null until the save time has been read, and the
    // optional inside is empty when nothing was saved.
    return m_connectivity->offline() && savedAt && savedAt->has_value();
}

QString CabinetScreenState::offlineBannerText() const
{
    if (!offlineBannerShown())
        return {};
    // The check above has proved that both the value and the time inside it exist; without it this
    // access would not be valid.
    const QDateTime at = m_savedAt.value()->toLocalTime();
    return QStringLiteral("Нет сети: показан сохранённый профиль (") + at.toString(QStringLiteral("dd.MM HH:mm"))
           + QStringLiteral(").");
}

QList<CabinetMenuEntry> CabinetScreenState::menuEntries(bool publishing)
{
    // The keys identify rows in CabinetMenuModel, so they must stay unique and stable. The
    // publishing entries go at the end, which leaves the first two in place when rights change.
    QList<CabinetMenuEntry> entries{
        {QStringLiteral("editProfile"), QStringLiteral("Редактировать профиль"), QString(),
         QStringLiteral("/profile/edit")},
        {QStringLiteral("apply"), QStringLiteral("Подать заявку на мероприятие"),
         QStringLiteral("Календарь → выбор события → форма"), QStringLiteral("/applications/pick-event")},
    };
    if (publishing) {
        entries.append({QStringLiteral("myNews"), QStringLiteral("Мои новости"), QString(),
                        QStringLiteral("/cabinet/my-content?kind=news")});
        entries.append({QStringLiteral("myEvents"), QStringLiteral("Мои мероприятия"), QString(),
                        QStringLiteral("/cabinet/my-content?kind=events")});
        entries.append({QStringLiteral("publishing"), QStringLiteral("Публикация контента"), QString(),
                        QStringLiteral("/publishing")});
    }
    return entries;
}

CabinetScreenState::ProfileStatus CabinetScreenState::profileStatus() const
{
    // Tested before the value, as in loadedProfile(), so the status never says Loaded while the
    // card's texts are empty because of an error.
    if (m_profile.hasError())
        return ProfileStatus::Error;
    return m_profile.hasValue() ? ProfileStatus::Loaded : ProfileStatus::Loading;
}

QString CabinetScreenState::profileErrorHint(const QString &errorText)
{
    // Either mark is enough. The match is case-sensitive and runs on the raw error text, not on
    // the sentence made for people.
    if (errorText.contains(QLatin1String("42P17")) || errorText.contains(QLatin1String("infinite recursion")))
        return QStringLiteral("Профиль временно недоступен из‑за настроек доступа на сервере. Обратитесь к "
                              "администратору или нажмите «Повторить» позже.");
    return {};
}

QString CabinetScreenState::profileErrorText() const
{
    if (!m_profile.hasError())
        return {};
    // The hint is told by the error's own text; otherwise the member reads the sentence made for
    // people, never the transport's text with its address.
    const QString hint = profileErrorHint(verta::errorText(m_profile.error()));
    return hint.isEmpty() ? userFacingErrorMessage(m_profile.error()) : hint;
}

QString CabinetScreenState::avatarUrl() const
{
    const Profile *p = loadedProfile();
    return p && p->avatarUrl ? p->avatarUrl->trimmed() : QString();
}

QString CabinetScreenState::nickname() const
{
    const Profile *p = loadedProfile();
    if (!p)
        return {};
    // An empty result means that no profile is loaded; an unset nickname in a loaded one is left
    // to the display helper and the shown language.
    return profile::profileFieldForDisplay(l10n::lookupAppLocalizations(m_locale->shownLanguageCode()), p->nickname);
}

QString CabinetScreenState::fullName() const
{
    const Profile *p = loadedProfile();
    if (!p)
        return {};
    QStringList parts;
    // Last name, first name, middle name. The first two are wrapped in optionals only to share a
    // list with the middle name, which may be absent.
    for (const std::optional<QString> &part :
         {std::optional<QString>(p->lastName), std::optional<QString>(p->firstName), p->middleName}) {
        if (!Profile::isUnset(part))
            parts.append(boundedText(part->trimmed(), kShownTextLimit));
    }
    // Bounded again after joining: three parts, each within the limit, can exceed it together.
    if (!parts.isEmpty())
        return boundedText(parts.join(QLatin1Char(' ')), kShownTextLimit);
    // A loaded profile without any name part is shown the way an absent field is, in the current
    // language.
    return profile::profileFieldForDisplay(l10n::lookupAppLocalizations(m_locale->shownLanguageCode()), std::nullopt);
}

QString CabinetScreenState::email() const
{
    const Profile *p = loadedProfile();
    return p && p->email ? boundedText(*p->email, kShownTextLimit) : QString();
}

QString CabinetScreenState::phone() const
{
    const Profile *p = loadedProfile();
    return p && !Profile::isUnset(p->phone) ? boundedText(p->phone.trimmed(), kShownTextLimit) : QString();
}

QString CabinetScreenState::city() const
{
    const Profile *p = loadedProfile();
    return p && !Profile::isUnset(p->city) ? boundedText(p->city.trimmed(), kShownTextLimit) : QString();
}

QString CabinetScreenState::coordinates() const
{
    const Profile *p = loadedProfile();
    // Both halves are needed. Presence is tested, not the number, so a latitude of 0 is still
    // shown.
    if (!p || !p->geoLat || !p->geoLng)
        return {};
    // Five decimals with a point in any language: 55.7512345 is shown as 55.75123.
    return QStringLiteral("Координаты: ") + QString::number(*p->geoLat, 'f', 5) + QStringLiteral(", ")
           + QString::number(*p->geoLng, 'f', 5);
}

CabinetScreenState::PortalsStatus CabinetScreenState::portalsStatus() const
{
    if (m_portals.hasError())
        return PortalsStatus::Error;
    const QList<PortalAccess> *list = m_portals.valueOrNull();
    // Loading and an empty list look the same to the screen; only a failure or at least one portal
    // makes the section appear.
    return list && !list->isEmpty() ? PortalsStatus::List : PortalsStatus::Hidden;
}

QString CabinetScreenState::portalsErrorText() const
{
    return m_portals.hasError() ? userFacingErrorMessage(m_portals.error()) : QString();
}

QString CabinetScreenState::portalsSubtitle() const
{
    const QList<PortalAccess> *list = m_portals.hasError() ? nullptr : m_portals.valueOrNull();
    // A loaded empty list gives a text with 0 here, but portalsStatus() is Hidden in that case.
    return list ? QString::number(list->size()) + QStringLiteral(" направлений — календарь и карточка портала")
                : QString();
}

QString CabinetScreenState::portalTitle() const
{
    // m_resolved is set whenever the portals are loaded and not empty, so the card's lines are
    // filled together with the List status. The copy it holds does not depend on the list staying
    // alive.
    return m_resolved ? m_resolved->title : QString();
}

QString CabinetScreenState::portalRaceLine() const
{
    return m_resolved ? QStringLiteral("Портал: ") + m_resolved->raceType.label() : QString();
}

QString CabinetScreenState::portalStatusLine() const
{
    return m_resolved ? QStringLiteral("Статус заявки: ") + m_resolved->primaryRegistration().status.value()
                      : QString();
}

QString CabinetScreenState::portalEmailLine() const
{
    if (!m_resolved)
        return {};
    return QStringLiteral("Email подтверждён: ")
           + (m_resolved->primaryRegistration().emailVerified ? QStringLiteral("да") : QStringLiteral("нет"));
}

void CabinetScreenState::refresh()
{
    // runRefresh() alone clears the flag, so any new way out of it on a living screen must clear
    // it too, or later refreshes would be ignored.
    if (m_refreshing)
        return;
    m_refreshing = true;
    Q_EMIT changed();
    async::fireAndForgetOn(this, &CabinetScreenState::runRefresh);
}

QCoro::Task<void> CabinetScreenState::runRefresh()
{
    QPointer<CabinetScreenState> self(this);
    // Taken as a local because the code between the waits must not reach through `this`, which may
    // be destroyed by then.
    state::ProviderContainer &container = m_container;
    // The portals are made of the registrations: a failed registrations read is read again too,
    // or the portals would be rebuilt from the same failure.
    container.invalidate(registrations::raceRegistrationsByCurrentUserProvider);
    // Everything is invalidated before the first read, so that read does not start from a source
    // still due to be dropped.
    container.invalidate(portals::portalAccessesProvider);
    container.invalidate(profile::unifiedCabinetProfileProvider);
    container.invalidate(profile::currentUserProfileProvider);
    try {
        auto portalsRead = container.readFuture(portals::portalAccessesProvider);
        // The result is discarded: the wait only times the `refreshing` flag, and the data comes
        // through the subscriptions.
        co_await std::move(portalsRead);
        auto profileRead = container.readFuture(profile::unifiedCabinetProfileProvider);
        co_await std::move(profileRead);
    } catch (...) {
        // The sections show their own failures.
    }
    if (!self)
        co_return;
    // Reached after a failure as well, since the catch above falls through to here.
    m_refreshing = false;
    Q_EMIT changed();
}

void CabinetScreenState::selectPortal(const QString &key)
{
    // Nothing is changed locally: a new choice comes back through the subscription to this
    // provider. While the route names a portal, the choice is stored but the card stays on the
    // route's portal. Neither callback uses `this`, so storing does not depend on the screen.
    const auto controller = m_container.notifier(portals::selectedPortalKeyProvider);
    async::fireAndForget([controller, key] { return controller->select(key); },
                         [](std::exception_ptr error) {
                             qCWarning(lcCabinet).noquote()
                                 << QStringLiteral("portal choice not stored: ") + verta::errorText(error);
                         });
}

} // namespace verta::presentation
