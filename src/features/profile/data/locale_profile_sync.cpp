/*
 * Keeps the interface language of the device and the one in the member's profile row in step. A
 * fresh choice is pushed by LocaleProfileSync, while launch and sign-in read the profile and both
 * end in syncInterfaceLocaleAtColdStart, which decides which side wins. They share one remembered
 * member id, so the second of two runs for the same member stops early until sign-out clears it.
 */
#include "features/profile/data/locale_profile_sync.h"

#include "core/locale/app_locale_controller.h"
#include "features/profile/data/profile_providers.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

namespace verta::profile {

namespace {

// The member for whom the reconciliation last ran in this process.
std::optional<QString> &lastLocaleSyncUserId()
{
    static std::optional<QString> id;
    return id;
}

// Works on copies, so it does not need the LocaleProfileSync that started it. The QPointer turns
// null if the container is destroyed during the write, hence the test before the invalidation.
QCoro::Task<std::optional<QString>> pushLocale(ProfileRepository repository,
                                               QPointer<state::ProviderContainer> container, QString code)
{
    const std::optional<supabase::User> user = signedInUser();
    if (!user || !locale::isSupportedLanguageCode(code))
        co_return std::nullopt;
    std::optional<QString> failure;
    try {
        auto task = repository.setInterfaceLocale(user->id, code);
        co_await std::move(task);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Returning here leaves the cached profile alone, since a failed write gives no reason to read
    // it again.
    if (failure)
        co_return failure;
    if (container)
        container->invalidate(currentUserProfileProvider);
    co_return std::nullopt;
}

} // namespace

LocaleProfileSync::LocaleProfileSync(ProfileRepository repository, state::ProviderContainer *container)
    : m_repository(repository), m_container(container)
{
}

QCoro::Task<std::optional<QString>> LocaleProfileSync::pushIfSignedIn(QString code) const
{
    return pushLocale(m_repository, m_container, std::move(code));
}

const state::Provider<LocaleProfileSync> localeProfileSyncProvider{
    QStringLiteral("localeProfileSyncProvider"),
    [](state::Ref ref) { return LocaleProfileSync(ref.read(profileRepositoryProvider), &ref.container()); }};

QCoro::Task<void> syncInterfaceLocaleAtColdStart(std::optional<Profile> profile)
{
    const std::optional<supabase::User> user = signedInUser();
    if (!user || !profile)
        co_return;
    // Tested and set with no wait in between: of two reconciliations started for the same member
    // (the launch and a sign-in), only the first goes on.
    if (lastLocaleSyncUserId() == user->id)
        co_return;
    // Marked before the write, so a failed write is not tried again for this member until the id
    // is cleared or another member takes its place. One id is held: after members A, B and A
    // again, the third run reconciles anew.
    lastLocaleSyncUserId() = user->id;

    const std::shared_ptr<locale::AppLocaleController> locale =
        app::appContainer().read(locale::appLocaleControllerProvider);
    locale::AppLocaleController &controller = *locale;
    const QString deviceCode = controller.locale();
    // A profile without a language becomes an empty string here, and stray spaces around a code do
    // not count as a difference.
    const QString profileCode = profile->interfaceLocale.value_or(QString()).trimmed();
    const bool profileCodeValid = locale::isSupportedLanguageCode(profileCode);

    if (controller.onboardingDone()) {
        // The device's choice wins once it has been made here.
        if (profileCodeValid && profileCode == deviceCode)
            co_return;
        // Reached when the codes differ or the profile's is not valid: with "ru" on the device and
        // "kk" in the profile, the row becomes "ru".
        const ProfileRepository repository = app::appContainer().read(profileRepositoryProvider);
        try {
            auto task = repository.setInterfaceLocale(user->id, deviceCode);
            co_await std::move(task);
        } catch (...) {
            // The profile keeps its old language; the device is unaffected.
        }
        co_return;
    }
    // Onboarding is not done here, so the device's own code is not written to the profile; an
    // unsupported profile code changes nothing on either side.
    if (profileCodeValid)
        controller.applyStoredLocaleFromAccount(profileCode);
}

QCoro::Task<void> syncInterfaceLocaleAfterAuth()
{
    const std::optional<supabase::User> user = signedInUser();
    if (!user)
        co_return;
    const ProfileRepository repository = app::appContainer().read(profileRepositoryProvider);
    auto readTask = repository.getByAuthUserId(user->id);
    // A failed read throws before the member is marked, so a later call can still reconcile.
    std::optional<Profile> profile = co_await std::move(readTask);
    auto syncTask = syncInterfaceLocaleAtColdStart(std::move(profile));
    co_await std::move(syncTask);
}

void forgetLocaleSyncUser()
{
    lastLocaleSyncUserId().reset();
}

// `userId` should be the signed-in member: the reconciliation takes its target row from the
// session, not from this argument.
QCoro::Task<void> syncLocaleFromProfileAtLaunch(QString userId)
{
    const ProfileRepository repository = app::appContainer().read(profileRepositoryProvider);
    auto readTask = repository.getByAuthUserId(std::move(userId));
    std::optional<Profile> profile = co_await std::move(readTask);
    auto syncTask = syncInterfaceLocaleAtColdStart(std::move(profile));
    co_await std::move(syncTask);
}

} // namespace verta::profile
