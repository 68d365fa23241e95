/*
 * Loads the signed-in member's call visibility and allow-list into a form and writes the edited
 * choices back. load() and save() start static coroutines that take the sheet as a QPointer and
 * test it after each request, because the sheet can be destroyed while one is running. m_found
 * keeps the raw search rows, and showCandidates() rebuilds the list model from them whenever they
 * or m_allowlist change. m_loading, true from construction, holds back save(), and m_saving holds
 * back edits and a second save.
 */
#include "screens/voice_contacts/controllers/voice_call_settings_sheet_state.h"

#include "core/errors/error_texts.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/data/profile_repository.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/ui/controllers/voice_user_search_state.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

namespace verta::voice_calls {

namespace {

using profile::CallVisibility;

// All leaves the switch by break and shares the final return, so a value outside the three
// enumerators also becomes All. toProfile() is the exact inverse for the three.
VoiceCallSettingsSheetState::Visibility fromProfile(CallVisibility v)
{
    switch (v) {
    case CallVisibility::Selected: return VoiceCallSettingsSheetState::Visibility::Selected;
    case CallVisibility::Hidden: return VoiceCallSettingsSheetState::Visibility::Hidden;
    case CallVisibility::All: break;
    }
    return VoiceCallSettingsSheetState::Visibility::All;
}

CallVisibility toProfile(VoiceCallSettingsSheetState::Visibility v)
{
    switch (v) {
    case VoiceCallSettingsSheetState::Visibility::Selected: return CallVisibility::Selected;
    case VoiceCallSettingsSheetState::Visibility::Hidden: return CallVisibility::Hidden;
    case VoiceCallSettingsSheetState::Visibility::All: break;
    }
    return CallVisibility::All;
}

// An empty string means that nobody is signed in; both tasks test for it before they touch the
// profile.
QString memberId()
{
    const auto user = profile::signedInUser();
    return user ? user->id : QString();
}

} // namespace

VoiceCallSettingsSheetState::VoiceCallSettingsSheetState(QObject *parent)
    : VoiceCallSettingsSheetState(app::appContainer(), parent)
{
}

// The model is a child of the sheet and is deleted with it. The pointer never changes, only the
// rows do.
VoiceCallSettingsSheetState::VoiceCallSettingsSheetState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_candidates(new VoiceUserRowModel(this))
{
}

VoiceCallSettingsSheetState::~VoiceCallSettingsSheetState() = default;

void VoiceCallSettingsSheetState::setVisibility(Visibility visibility)
{
    // Edits are refused during a save because saveTask() reads the choices only after its first
    // request; a change made in between would slip into the write.
    if (m_visibility == visibility || m_saving)
        return;
    m_visibility = visibility;
    Q_EMIT changed();
}

void VoiceCallSettingsSheetState::setAllowed(const QString &userId, bool allowed)
{
    if (m_saving || userId.isEmpty())
        return;
    // Nothing to do when the list already agrees. With [a, b], allowing b returns here, while
    // allowing c gives [a, b, c]; the order of the others is kept.
    if (allowed == m_allowlist.contains(userId))
        return;
    if (allowed)
        m_allowlist.append(userId);
    else
        m_allowlist.removeAll(userId);
    showCandidates();
    Q_EMIT changed();
}

void VoiceCallSettingsSheetState::showCandidates()
{
    // The name mode is read at each rebuild, so the rows follow the setting in force at that
    // moment.
    const lirrel::LirrelDisplayNameMode mode =
        m_container.read(lirrel::lirrelDisplayNameModeProvider)->displayNameMode();
    QList<VoiceUserRow> rows;
    for (const QJsonObject &row : std::as_const(m_found)) {
        VoiceUserRow r = voiceUserRow(row, mode);
        // A row without an id is never shown as ticked, as setAllowed() refuses an empty id too.
        r.checked = !r.id.isEmpty() && m_allowlist.contains(r.id);
        rows.append(r);
    }
    m_candidates->setRows(rows);
}

void VoiceCallSettingsSheetState::load()
{
    // Set before the task starts, so the sheet shows loading at once and a retry removes the
    // previous error.
    m_loading = true;
    m_loadError.clear();
    Q_EMIT changed();
    async::fireAndForget([self = QPointer(this)] { return loadTask(self); });
}

QCoro::Task<void> VoiceCallSettingsSheetState::loadTask(QPointer<VoiceCallSettingsSheetState> self)
{
    if (!self)
        co_return;
    const QString own = memberId();
    if (own.isEmpty()) {
        self->m_loading = false;
        Q_EMIT self->changed();
        co_return;
    }
    // Everything needed from the container is read before the first suspension, while the sheet is
    // known to exist.
    const profile::ProfileRepository repository = self->m_container.read(profile::profileRepositoryProvider);
    const auto api = self->m_container.read(voiceCallsApiClientProvider);
    const auto session = self->m_container.read(voiceCallActiveSessionProvider);
    const QString token = session && session->backend() ? session->backend()->accessToken() : QString();
    std::optional<profile::Profile> stored;
    try {
        auto reading = repository.getByAuthUserId(own);
        stored = co_await std::move(reading);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Returning here leaves the visibility and the allow-list as they were and skips the
        // candidate search.
        self->m_loadError = supabaseErrorUserMessage(e);
        self->m_loading = false;
        Q_EMIT self->changed();
        co_return;
    }
    QList<QJsonObject> found;
    if (api && !token.isEmpty()) {
        try {
            auto searching = api->searchUsers(token, QString());
            const QList<QJsonObject> rows = co_await std::move(searching);
            // Only the id of the converted row is used, so the name mode does not matter here;
            // showCandidates() applies the chosen one.
            for (const QJsonObject &row : rows)
                if (voiceUserRow(row, lirrel::LirrelDisplayNameMode::fullName).id != own)
                    found.append(row);
        } catch (...) {
            // The allow-list then offers nobody; saving keeps the stored list.
        }
    }
    if (!self)
        co_return;
    if (stored) {
        self->m_visibility = fromProfile(stored->callVisibility);
        self->m_allowlist.clear();
        // Stored duplicates are dropped at their second occurrence: [a, b, a] becomes [a, b].
        for (const QString &id : std::as_const(stored->callAllowlist))
            if (!self->m_allowlist.contains(id))
                self->m_allowlist.append(id);
    }
    // The rows and the allow-list must both be in place before the rebuild, which works out the
    // ticks from them.
    self->m_found = found;
    self->showCandidates();
    self->m_loading = false;
    Q_EMIT self->changed();
}

void VoiceCallSettingsSheetState::save()
{
    if (m_saving || m_loading)
        return;
    async::fireAndForget([self = QPointer(this)] { return saveTask(self); });
}

QCoro::Task<void> VoiceCallSettingsSheetState::saveTask(QPointer<VoiceCallSettingsSheetState> self)
{
    const QString own = memberId();
    if (!self || own.isEmpty())
        co_return;
    self->m_saving = true;
    self->m_saveError.clear();
    Q_EMIT self->changed();
    const profile::ProfileRepository repository = self->m_container.read(profile::profileRepositoryProvider);
    try {
        auto reading = repository.getByAuthUserId(own);
        const std::optional<profile::Profile> current = co_await std::move(reading);
        if (!self)
            co_return;
        if (current) {
            // The choices are laid over the profile just read, not over the one from load(), which
            // may be out of date by now.
            const profile::Profile next = current->withCallSettings(toProfile(self->m_visibility), self->m_allowlist);
            auto writing = repository.updateCallSettings(next);
            co_await std::move(writing);
            if (self) {
                // The cached profile is dropped before saved() goes out, so a receiver that reads
                // it again does not get the old settings.
                self->m_container.invalidate(profile::unifiedCabinetProfileProvider);
                self->m_saving = false;
                Q_EMIT self->changed();
                Q_EMIT self->saved();
                // Leaves here because the common ending below would emit changed() a second time,
                // after saved() may already have closed the sheet.
                co_return;
            }
        }
    } catch (const std::exception &e) {
        if (self) {
            self->m_saveError = userFacingErrorMessage(e);
            Q_EMIT self->saveFailed(self->m_saveError);
        }
    }
    // Ends a failed save and one that found no profile row: the form can be edited again, and
    // changed() publishes m_saveError.
    if (self) {
        self->m_saving = false;
        Q_EMIT self->changed();
    }
}

} // namespace verta::voice_calls
