#include "features/registrations/application/registration_controller.h"

#include "core/auth/auth_service.h"
#include "features/profile/data/profile_providers.h"
#include "features/registrations/data/registration_providers.h"
#include "features/registrations/domain/registration_errors.h"
#include "platform/async/async_utils.h"

namespace verta::registrations {

namespace {

void invalidateProfiles(const state::Ref &ref)
{
    ref.invalidate(profile::currentUserProfileProvider);
    ref.invalidate(profile::unifiedCabinetProfileProvider);
}

// Creates the registration of `draft` for the signed-in member `authUserId`.
QCoro::Task<void> createForUser(state::Ref ref, RegistrationDraft draft, QString authUserId)
{
    const std::optional<supabase::User> user = auth::AuthService::currentUser();
    // The account's address wins over the one typed into the form, for the check and the row.
    const QString email = user && !user->email.isEmpty() ? user->email : draft.email;
    const RaceRegistrationRepository repo = ref.read(raceRegistrationRepositoryProvider);

    auto existsTask = repo.existsForEmailAndEvent(email, draft.eventSlug, draft.raceType);
    const bool exists = co_await std::move(existsTask);
    if (exists)
        throw RegistrationAlreadyExistsException::instance();

    if (user) {
        const profile::ProfileRepository profiles = ref.read(profile::profileRepositoryProvider);
        auto ensureTask = profiles.ensureCurrentUserProfile(draft.profileFor(*user));
        co_await std::move(ensureTask);
    }

    const RaceRegistration registration{
        .id = QString(),
        .email = email,
        .authUserId = authUserId,
        .raceType = draft.raceType,
        .eventSlug = draft.eventSlug,
        .eventTitle = draft.eventTitle,
        .status = RegistrationStatus::Pending,
        .emailVerified = true,
        .participantData = draft.participantData(),
        .createdAt = std::nullopt,
    };
    auto createTask = repo.createRegistration(registration);
    co_await std::move(createTask);
    invalidateProfiles(ref);
}

QCoro::Task<void> finalizeNow(state::Ref ref)
{
    const std::optional<supabase::User> user = auth::AuthService::currentUser();
    const std::optional<RegistrationDraft> draft = ref.read(pendingRegistrationDraftProvider);
    if (!user)
        co_return;
    if (!draft) {
        const profile::ProfileRepository profiles = ref.read(profile::profileRepositoryProvider);
        auto ensureTask = profiles.ensureCurrentUserProfile();
        co_await std::move(ensureTask);
    } else {
        // A duplicate means the registration exists: the draft is done with as after a success
        // (else every later completion would fail alike), and the failure still tells it once.
        std::exception_ptr duplicate;
        try {
            auto createTask = createForUser(ref, *draft, user->id);
            co_await std::move(createTask);
        } catch (const RegistrationAlreadyExistsException &) {
            duplicate = std::current_exception();
        }
        // A draft submitted meanwhile is a new one and stays pending.
        if (ref.read(pendingRegistrationDraftProvider) == draft)
            ref.notifier(pendingRegistrationDraftProvider)->set(std::nullopt);
        ref.invalidate(raceRegistrationsByCurrentUserProvider);
        if (duplicate)
            std::rethrow_exception(duplicate);
    }
    invalidateProfiles(ref);
}

} // namespace

std::shared_ptr<RegistrationController> RegistrationController::self()
{
    return std::static_pointer_cast<RegistrationController>(shared_from_this());
}

QCoro::Task<void> RegistrationController::submitRegistration(RegistrationDraft draft)
{
    return submitIn(self(), std::move(draft));
}

QCoro::Task<void> RegistrationController::finalizePendingDraftAfterAuth()
{
    return joinFinalize(self());
}

QCoro::Task<void> RegistrationController::submitIn(std::shared_ptr<RegistrationController> self,
                                                   RegistrationDraft draft)
{
    self->setState(RegistrationState::loading());
    try {
        const state::Ref ref = self->ref();
        const std::optional<supabase::User> user = auth::AuthService::currentUser();
        if (!user) {
            // Kept before the request, so that it is still pending when the request fails.
            ref.notifier(pendingRegistrationDraftProvider)->set(draft);
            auto otpTask = auth::AuthService::sendEmailOtp(draft.email, draft.authMetadata());
            co_await std::move(otpTask);
        } else {
            auto createTask = createForUser(ref, draft, user->id);
            co_await std::move(createTask);
        }
    } catch (...) {
        self->setState(RegistrationState::error(std::current_exception()));
        throw;
    }
    self->setState(RegistrationState::data(std::monostate{}));
}

QCoro::Task<void> RegistrationController::joinFinalize(std::shared_ptr<RegistrationController> self)
{
    // A call made while a completion runs waits for that one; after it has ended, a new one starts.
    std::shared_ptr<async::SharedRun> run = self->m_finalizing;
    if (!run || run->done()) {
        run = async::SharedRun::start([self] { return finalizeNow(self->ref()); });
        self->m_finalizing = run;
    }
    auto waiting = run->wait();
    co_await std::move(waiting);
}

const state::NotifierProvider<RegistrationController> registrationControllerProvider{
    QStringLiteral("registrationControllerProvider")};

} // namespace verta::registrations
