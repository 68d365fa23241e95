/*
 * Runs the application form from reading the event to sending the answers. setEventId() schedules
 * load(), which builds the fields, fills them from the profile and lays the kept draft over them.
 * setValue() then records edits in m_values and m_typed, and keepDraft() stores the typed ones
 * after a pause, before a submission and on destruction. submit() sends all values under the event
 * id fixed by load(), so drafts and submissions belong to the form on screen even if m_eventId
 * changes later.
 */
#include "screens/applications/controllers/electronic_application_screen_state.h"

#include "core/auth/auth_service.h"
#include "features/applications/data/application_draft_store.h"
#include "features/applications/data/applications_api_client.h"
#include "features/applications/data/applications_providers.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/domain/application_profile_prefill.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace verta::presentation {

namespace {
Q_LOGGING_CATEGORY(lcApplications, "verta.applications")
} // namespace

using applications::ApplicationField;
using applications::ApplicationForm;

// An empty id stands for no signed-in user; drafts are then neither stored nor loaded.
QString ElectronicApplicationScreenState::currentMemberId()
{
    const auto user = auth::AuthService::currentUser();
    return user ? user->id : QString();
}

ElectronicApplicationScreenState::ElectronicApplicationScreenState(QObject *parent)
    : ElectronicApplicationScreenState(app::appContainer(), analytics::currentAccessToken, currentMemberId, parent)
{
}

ElectronicApplicationScreenState::ElectronicApplicationScreenState(state::ProviderContainer &container,
                                                                   analytics::AccessTokenSource accessToken,
                                                                   MemberIdSource memberId, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)),
      m_memberIdSource(std::move(memberId))
{
    // Each edit restarts the 400 ms timer, so a draft is written once typing pauses: edits at 0,
    // 300 and 600 ms lead to one write at about 1000 ms.
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(400);
    connect(&m_draftTimer, &QTimer::timeout, this, &ElectronicApplicationScreenState::keepDraft);
}

ElectronicApplicationScreenState::~ElectronicApplicationScreenState()
{
    // An edit made less than 400 ms before closing is still waiting for the timer and would be
    // lost without this call.
    keepDraft();
}

void ElectronicApplicationScreenState::keepDraft()
{
    m_draftTimer.stop();
    // Without a loaded form there is no event to file the draft under, and without a member id no
    // owner.
    if (!m_draftDirty || !m_formLoaded || m_memberId.isEmpty())
        return;
    m_draftDirty = false;
    // Only what the member typed: the rest is the profile's, read afresh on each opening.
    const QJsonObject all = formData();
    QJsonObject typed;
    for (const QString &id : std::as_const(m_typed))
        if (all.contains(id))
            typed.insert(id, all.value(id));
    // keepDraft() also runs from the destructor, where an escaping exception would end the
    // program. A failed write is therefore only logged, and the next edit marks the draft as
    // changed again.
    try {
        m_container.read(applications::applicationDraftStoreProvider)->save(m_memberId, m_formEventId, typed);
    } catch (...) {
        qCWarning(lcApplications).noquote()
            << QStringLiteral("draft not kept: ") + verta::errorText(std::current_exception());
    }
}

void ElectronicApplicationScreenState::setEventId(const QString &id)
{
    if (id == m_eventId)
        return;
    m_eventId = id;
    Q_EMIT eventIdChanged();
    // The route's argument arrives after creation: read once, on the next turn.
    if (m_loadScheduled)
        return;
    // load() reads m_eventId when it runs, so setting "a" and then "b" within one turn makes a
    // single request, for "b".
    m_loadScheduled = true;
    QTimer::singleShot(0, this, [this] { async::fireAndForgetOn(this, &ElectronicApplicationScreenState::load); });
}

void ElectronicApplicationScreenState::setValue(const QString &fieldId, const QString &text)
{
    // Only ids entered by load() are accepted. A text equal to the current one is not counted as
    // typed, so a view that writes its prefilled text back does not create a draft.
    if (!m_values.contains(fieldId) || m_values.value(fieldId) == text)
        return;
    m_values.insert(fieldId, text);
    m_typed.insert(fieldId);
    m_draftDirty = true;
    m_draftTimer.start();
}

void ElectronicApplicationScreenState::fail(const QString &text)
{
    m_errorText = text;
    // Once a form is loaded it stays on screen with the error, so a failed submission does not
    // take the member's texts away. Failed is for the case where there is no form to show.
    m_status = m_formLoaded ? Status::Form : Status::Failed;
    Q_EMIT changed();
}

QCoro::Task<void> ElectronicApplicationScreenState::load()
{
    const QString base = m_container.read(applications::applicationsApiBaseUrlProvider).trimmed();
    if (base.isEmpty()) {
        fail(QStringLiteral("Не настроен адрес API заявок на сайте."));
        co_return;
    }
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (token.isEmpty()) {
        fail(QStringLiteral("Войдите в приложение, чтобы подать электронную заявку."));
        co_return;
    }
    m_memberId = m_memberIdSource ? m_memberIdSource().trimmed() : QString();
    // The id is fixed here for the request, the draft and the later submission, which must all
    // name the same event.
    m_formEventId = m_eventId;
    m_status = Status::Loading;
    m_errorText.clear();
    Q_EMIT changed();

    QPointer<ElectronicApplicationScreenState> self(this);
    // Everything is gathered in locals and moved to the members only after success, so a failure
    // halfway leaves the members holding the form as they were.
    ApplicationForm form;
    QHash<QString, QString> values;
    QSet<QString> typed;
    qsizetype prefilled = 0;
    std::exception_ptr failure;
    try {
        const applications::ApplicationsApiClient client(base);
        QCoro::Task<QJsonObject> reading = client.getEventForApplication(token, m_formEventId);
        const QJsonObject event = co_await std::move(reading);
        if (!self)
            co_return;
        form = ApplicationForm::fromEvent(event);
        // Each field gets an entry, even an empty one, because setValue() and the draft below
        // accept only ids already present.
        for (const ApplicationField &f : std::as_const(form.fields))
            values.insert(f.id, QString());
        // The profile is part of the same try block, so a failed profile read fails the whole load
        // and no bare form is shown.
        QCoro::Task<profile::Profile> profileRead = m_container.readFuture(profile::unifiedCabinetProfileProvider);
        const profile::Profile member = co_await std::move(profileRead);
        if (!self)
            co_return;
        const auto prefill = profile::ApplicationProfilePrefill::prefillMap(member, form.fieldIds());
        for (const auto &[id, text] : prefill)
            values.insert(id, text);
        // The count is taken before the draft is applied: with five prefilled fields, two of them
        // overwritten by the draft, the message still says five.
        prefilled = prefill.size();
        // The member's own draft of this event, over the prefill.
        if (!m_memberId.isEmpty()) {
            const auto kept =
                m_container.read(applications::applicationDraftStoreProvider)->load(m_memberId, m_formEventId);
            // `kept` may be empty. The condition tests it first, so the default iterator is never
            // compared or advanced.
            for (auto it = kept ? kept->constBegin() : QHash<QString, QString>::const_iterator();
                 kept && it != kept->constEnd(); ++it) {
                // A draft may hold fields the event no longer has; these are dropped.
                if (values.contains(it.key())) {
                    values.insert(it.key(), it.value());
                    // A restored text counts as typed, because keepDraft() writes the whole typed
                    // set and would otherwise drop it at the next edit.
                    typed.insert(it.key());
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        fail(verta::errorText(failure));
        co_return;
    }
    m_form = std::move(form);
    m_values = std::move(values);
    m_typed = std::move(typed);
    m_formLoaded = true;
    m_status = Status::Form;
    QList<ApplicationFieldRow> rows;
    // The rows take their opening text from m_values after the draft was applied, so they show the
    // same texts that would be sent.
    for (const ApplicationField &f : std::as_const(m_form.fields))
        rows.append({f.id, f.label, int(f.kind), m_values.value(f.id)});
    m_fieldModel.setRows(rows);
    Q_EMIT changed();
    if (prefilled > 0) {
        Q_EMIT message(QStringLiteral("Подставлены данные из личного кабинета (%1 полей). Проверьте и дополните "
                                      "при необходимости.")
                           .arg(prefilled),
                       4000);
    }
}

void ElectronicApplicationScreenState::send()
{
    // A second call during a running submission is ignored, as is a call before the form is there.
    if (m_sending || !m_formLoaded)
        return;
    async::fireAndForget([self = QPointer(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->submit(QStringLiteral("pending"));
    });
}

// This sends the form to the API with the status "draft". It is separate from the local draft of
// keepDraft(), which stays in its store afterwards.
void ElectronicApplicationScreenState::saveDraft()
{
    if (m_sending || !m_formLoaded)
        return;
    async::fireAndForget([self = QPointer(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->submit(QStringLiteral("draft"));
    });
}

QCoro::Task<void> ElectronicApplicationScreenState::submit(QString status)
{
    const QString base = m_container.read(applications::applicationsApiBaseUrlProvider).trimmed();
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (base.isEmpty() || token.isEmpty())
        co_return;
    // Pending edits are stored before the request, so they survive if it fails or the program ends
    // while waiting.
    keepDraft();
    m_sending = true;
    m_errorText.clear();
    Q_EMIT changed();

    // The data is taken once and used for both the comparison and the request; typing during the
    // request does not change what is sent.
    const QJsonObject data = formData();
    // The same texts sent again (after a lost answer) carry the key of the first attempt.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("d"), data}, {QStringLiteral("s"), status}})
                                .toJson(QJsonDocument::Compact);
    // QJsonObject orders its keys, so equal content gives equal bytes. Sending a text with key K1
    // and repeating it unchanged reuses K1, while a changed letter or a switch from "draft" to
    // "pending" makes a new key.
    if (body != m_attemptBody || m_attemptKey.isEmpty()) {
        m_attemptBody = body;
        m_attemptKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    QPointer<ElectronicApplicationScreenState> self(this);
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        const applications::ApplicationsApiClient client(base);
        QCoro::Task<QJsonObject> sending = client.createApplication(token, m_formEventId, data, status, m_attemptKey);
        answer = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The flag is cleared before the outcome is examined, so the member can try again after a
    // failure.
    m_sending = false;
    if (failure) {
        fail(verta::errorText(failure));
        co_return;
    }
    if (status == QLatin1String("pending") && !m_memberId.isEmpty()) {
        // Sent: the draft is done with, also when the member typed on while it was sending.
        m_draftTimer.stop();
        // Clearing the flag as well as the timer matters: otherwise the destructor would write the
        // sent texts back as a draft.
        m_draftDirty = false;
        m_container.read(applications::applicationDraftStoreProvider)->clear(m_memberId, m_formEventId);
    }
    Q_EMIT changed();
    Q_EMIT message(applications::applicationSentMessage(status, answer), 4000);
    Q_EMIT finished();
}

} // namespace verta::presentation
