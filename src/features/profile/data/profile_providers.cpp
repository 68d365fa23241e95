/*
 * Provides the signed-in member's profile in two ways. The plain provider does one unbounded read;
 * the cabinet provider reads within a time limit, creates a missing row, stores the result as a
 * snapshot and falls back to that snapshot when the back end lets it down. Results of bounded work
 * travel through a shared slot, because the waiting helper reports just whether the work finished.
 * followSignedInMember invalidates both providers when the session moves to another member.
 */
#include "features/profile/data/profile_providers.h"

#include "features/profile/data/profile_snapshots.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <memory>

namespace verta::profile {

using namespace std::chrono_literals;

namespace {

using ProfileWork = std::function<QCoro::Task<std::optional<Profile>>()>;

// The slot is shared so that work ending after the time limit still has a valid place to write,
// even though its waiter has gone. `work` lives in this frame, which keeps the closure and its
// captures in place while its task runs.
QCoro::Task<void> runInto(ProfileWork work, std::shared_ptr<std::optional<Profile>> out)
{
    auto task = work();
    *out = co_await std::move(task);
}

// Plain helpers build the closures: a coroutine must not build capturing lambdas from its locals.
std::function<QCoro::Task<void>()> storingInto(ProfileWork work, std::shared_ptr<std::optional<Profile>> out)
{
    // Calling the closure copies both captures into the parameters of runInto, so the running
    // coroutine does not depend on the closure itself.
    return [work = std::move(work), out = std::move(out)]() { return runInto(work, out); };
}

ProfileWork readRowWork(ProfileRepository repo, QString userId)
{
    return [repo, userId]() { return repo.getByAuthUserId(userId); };
}

ProfileWork ensureRowWork(ProfileRepository repo)
{
    return [repo]() { return repo.ensureCurrentUserProfile(); };
}

// The work's result when it ends within `bound`; otherwise a time-out error (the work goes on in
// the background and its late result is dropped).
QCoro::Task<std::optional<Profile>> withinBound(ProfileWork work, std::chrono::milliseconds bound, QString what)
{
    auto out = std::make_shared<std::optional<Profile>>();
    const auto run = storingInto(std::move(work), out);
    auto wait = async::awaitWithin(run, bound);
    const bool finished = co_await std::move(wait);
    // The slot is read only after this test; before the work has finished it would be none, which
    // callers would take for a missing row.
    if (!finished)
        throw TransportError(TransportError::Kind::ReceiveTimeout,
                             QStringLiteral("%1 timed out after %2 ms").arg(what).arg(bound.count()));
    co_return std::optional<Profile>(*out);
}

QCoro::Task<Profile> loadOnline(ProfileRepository repo, QString userId, std::chrono::milliseconds bound)
{
    // Each step gets the full bound: with 10 seconds, a slow read followed by a slow creation can
    // take about 20 seconds before the caller falls back.
    auto readTask = withinBound(readRowWork(repo, userId), bound, QStringLiteral("Profile read"));
    std::optional<Profile> row = co_await std::move(readTask);
    if (!row) {
        auto ensureTask = withinBound(ensureRowWork(repo), bound, QStringLiteral("Profile creation"));
        row = co_await std::move(ensureTask);
        // Creation gives none when nobody is signed in any more, for example when the session
        // ended during the read.
        if (!row)
            throw StateError(QStringLiteral("Не удалось создать профиль"));
    }
    co_return Profile(*row);
}

QCoro::Task<std::optional<Profile>> buildCurrentUserProfile(state::Ref ref)
{
    const ProfileRepository repo = ref.watch(profileRepositoryProvider);
    const std::optional<supabase::User> user = signedInUser();
    if (!user)
        co_return std::nullopt;
    auto task = repo.getByAuthUserId(user->id);
    std::optional<Profile> profile = co_await std::move(task);
    co_return profile;
}

QCoro::Task<Profile> buildCabinetProfile(state::Ref ref)
{
    // This id is used for the read and again for the snapshot lookup, so the fallback asks for the
    // member the load began with.
    const std::optional<supabase::User> user = signedInUser();
    if (!user)
        throw StateError(QStringLiteral("unifiedCabinetProfileProvider без сессии"));
    const ProfileRepository repo = ref.watch(profileRepositoryProvider);
    const std::chrono::milliseconds bound = ref.watch(cabinetProfileReadBoundProvider);
    // Awaited outside the try: without the preference store there is no snapshot to fall back to,
    // so its failure becomes the provider's error.
    auto storeTask = ref.watchFuture(prefs::sharedPreferencesProvider);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    ProfileSnapshots snapshots(store);

    std::exception_ptr failure;
    // A time-out, a back-end error and a failed creation take the same way out: the exception is
    // kept, and the snapshot is tried after the handler.
    try {
        auto task = loadOnline(repo, user->id, bound);
        Profile profile = co_await std::move(task);
        snapshots.save(profile);
        co_return profile;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcSupabase).noquote() << QStringLiteral("cabinet profile: ") + errorText(failure);
    // The snapshot is one per device: it is served only to the member it belongs to.
    if (std::optional<Profile> snapshot = snapshots.loadForUser(user->id))
        co_return Profile(*snapshot);
    // With no snapshot for this member the first error is passed on, so the caller sees why the
    // load failed and not merely that no copy exists.
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QDateTime>> buildSnapshotSavedAt(state::Ref ref)
{
    auto storeTask = ref.watchFuture(prefs::sharedPreferencesProvider);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    // Read after the wait for the store, so the answer concerns whoever is signed in at that
    // moment.
    const std::optional<supabase::User> user = signedInUser();
    if (!user)
        co_return std::nullopt;
    co_return ProfileSnapshots(store).savedAtForUser(user->id);
}

} // namespace

const state::Provider<ProfileRepository> profileRepositoryProvider{QStringLiteral("profileRepositoryProvider"),
                                                                   [](state::Ref) { return ProfileRepository(); }};

const state::FutureProvider<std::optional<Profile>> currentUserProfileProvider{
    QStringLiteral("currentUserProfileProvider"), &buildCurrentUserProfile, state::Lifetime::AutoDispose};

const state::Provider<std::chrono::milliseconds> cabinetProfileReadBoundProvider{
    QStringLiteral("cabinetProfileReadBoundProvider"), [](state::Ref) { return std::chrono::milliseconds(10s); }};

const state::FutureProvider<Profile> unifiedCabinetProfileProvider{QStringLiteral("unifiedCabinetProfileProvider"),
                                                                   &buildCabinetProfile, state::Lifetime::AutoDispose};

const state::FutureProvider<std::optional<QDateTime>> profileSnapshotSavedAtProvider{
    QStringLiteral("profileSnapshotSavedAtProvider"), &buildSnapshotSavedAt, state::Lifetime::AutoDispose};

namespace {
// Nobody signed in maps to an empty string, which lets sign-in and sign-out be found by the same
// comparison as a switch between members.
QString memberOf(const supabase::AuthState &state)
{
    return state.session ? state.session->user.id : QString();
}
} // namespace

void followSignedInMember()
{
    // Without a client there is nothing to connect to and no later attempt is made, so calling
    // this too early leaves the providers unlinked.
    if (!supabase::supabaseClient())
        return;
    supabase::SupabaseClient &client = *supabase::supabaseClient();
    // Starts from the current state, so a first signal about the same member causes no reload. The
    // shared pointer lets the lambda remember the id between signals: from "a", the sequence "a",
    // "b", empty invalidates twice. A second call would add a second connection and repeat the
    // work.
    auto member = std::make_shared<QString>(memberOf(client.lastAuthState()));
    QObject::connect(&client, &supabase::SupabaseClient::authStateChanged, &client,
                     [member](const supabase::AuthState &state) {
                         const QString now = memberOf(state);
                         if (now == *member)
                             return; // a refreshed token of the same member
                         *member = now;
                         state::ProviderContainer &container = app::appContainer();
                         container.invalidate(currentUserProfileProvider);
                         container.invalidate(unifiedCabinetProfileProvider);
                     });
}

} // namespace verta::profile
