/*
 * Turns the signed-in member's profile, as a provider delivers it, into the texts of a read-only
 * page. The constructor subscribes to the provider, and apply() turns its loading, error and value
 * states into a status, an error text and a kept profile, then emits contentChanged(). The rows
 * are not stored: rows() builds them from the kept profile and the current interface language
 * whenever it is read, so a language change only needs the same signal. retry() changes nothing
 * here itself; its outcome comes back through apply().
 */
#include "screens/profile/controllers/profile_view_screen_state.h"

#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/domain/profile_field_display.h"
#include "l10n/app_localizations.h"
#include "platform/state/app_container.h"

#include <QVariantMap>

namespace verta::presentation {

using profile::Profile;

// Uses the application-wide container; the other constructor takes any container, which must
// outlive this object because only a reference is kept.
ProfileViewScreenState::ProfileViewScreenState(QObject *parent) : ProfileViewScreenState(app::appContainer(), parent) {}

ProfileViewScreenState::ProfileViewScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider))
{
    // Subscribed in the body, not in the initializer list: with FireImmediately apply() can run
    // before listen() returns, and by then the members it writes are initialized.
    m_profileSub = m_container.listen(
        profile::currentUserProfileProvider, [this](const state::AsyncValue<std::optional<Profile>> &v) { apply(v); },
        state::ListenMode::FireImmediately);
    // The labels are fixed, but the not-specified text depends on the language, so the rows must
    // be read again though the profile is the same.
    connect(m_locale.get(), &locale::AppLocaleController::changed, this, &ProfileViewScreenState::contentChanged);
}

// The order of the tests matters. A value that carries an error as well counts as an error and
// drops the shown profile, while a value that is merely being read again has no error and stays on
// the page. Loading is reached only with neither.
void ProfileViewScreenState::apply(const state::AsyncValue<std::optional<Profile>> &value)
{
    if (value.hasValue() && !value.hasError()) {
        // A successful read may still hold no profile; that is Missing, not an error.
        m_profile = value.value();
        m_status = m_profile ? Status::Profile : Status::Missing;
        m_errorText.clear();
    } else if (value.hasError()) {
        m_profile.reset();
        m_status = Status::Error;
        m_errorText = QStringLiteral("Ошибка: ") + userFacingErrorMessage(value.error());
    } else {
        m_profile.reset();
        m_status = Status::Loading;
        m_errorText.clear();
    }
    Q_EMIT contentChanged();
}

QString ProfileViewScreenState::avatarUrl() const
{
    return m_profile && m_profile->avatarUrl ? m_profile->avatarUrl->trimmed() : QString();
}

QVariantList ProfileViewScreenState::rows() const
{
    // Without a profile the list is empty, whichever of the other statuses holds.
    return m_profile ? rowsOf(*m_profile, m_locale->shownLanguageCode()) : QVariantList();
}

// Depends on its arguments alone, so it can be called without a state object. The result has 17
// rows, or 18 with the coordinates.
QVariantList ProfileViewScreenState::rowsOf(const Profile &p, const QString &languageCode)
{
    const l10n::AppLocalizations &texts = l10n::lookupAppLocalizations(languageCode);
    const auto shown = [&texts](const std::optional<QString> &v) { return profile::profileFieldForDisplay(texts, v); };
    const auto yesNo = [](bool on) { return on ? QStringLiteral("да") : QStringLiteral("нет"); };
    QVariantList rows;
    const auto add = [&rows](const char *key, const QString &label, const QString &value) {
        rows.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                                {QStringLiteral("label"), label},
                                {QStringLiteral("value"), value}});
    };
    // An absent email shows a dash, unlike the other absent texts, which get the not-specified
    // text from shown().
    add("email", QStringLiteral("Email"), p.email ? shown(p.email) : QStringLiteral("—"));
    add("lastName", QStringLiteral("Фамилия"), shown(p.lastName));
    add("firstName", QStringLiteral("Имя"), shown(p.firstName));
    add("middleName", QStringLiteral("Отчество"), shown(p.middleName));
    add("phone", QStringLiteral("Телефон"), shown(p.phone));
    add("birthDate", QStringLiteral("Дата рождения"), shown(p.birthDate));
    add("city", QStringLiteral("Город"), shown(p.city));
    add("nickname", QStringLiteral("Ник"), shown(p.nickname));
    // One coordinate alone means nothing, so the row needs both. Six decimals are always printed,
    // with a point in any language: 55.75 and 37.6 give "55.750000, 37.600000".
    if (p.geoLat && p.geoLng)
        add("coordinates", QStringLiteral("Координаты"),
            QString::number(*p.geoLat, 'f', 6) + QStringLiteral(", ") + QString::number(*p.geoLng, 'f', 6));
    add("experience", QStringLiteral("Опыт"), shown(p.experience));
    add("emergencyContact", QStringLiteral("Контакт для экстренной связи"), shown(p.emergencyContact));
    add("emergencyPhone", QStringLiteral("Телефон экстренной связи"), shown(p.emergencyPhone));
    add("role", QStringLiteral("Роль на портале"), shown(p.role));
    add("isAuthor", QStringLiteral("Автор"), yesNo(p.isAuthor));
    add("agreedToRules", QStringLiteral("Согласие с правилами"), yesNo(p.agreedToRules));
    add("agreedToTerms", QStringLiteral("Условия участия"), yesNo(p.agreedToTerms));
    add("agreedToSafety", QStringLiteral("Безопасность"), yesNo(p.agreedToSafety));
    add("agreedToPhoto", QStringLiteral("Фото"), yesNo(p.agreedToPhoto));
    return rows;
}

void ProfileViewScreenState::edit()
{
    // Only asks for the move; whoever handles navigate() changes the page.
    Q_EMIT navigate(QStringLiteral("/profile/edit"));
}

void ProfileViewScreenState::retry()
{
    m_container.invalidate(profile::currentUserProfileProvider);
}

} // namespace verta::presentation
