/*
 * Drives the electronic application screen, from reading the event's form to sending it. Setting
 * the event id queues load(), which builds the form and a map of field id to text, fills that map
 * from the member's profile and publishes both together. fields() joins the two for the view and
 * setValue() writes typed text back into the map. send() and saveDraft() differ only in the status
 * they hand to submit(), and both need a loaded form and no send in progress. Failures go through
 * fail(), which keeps a loaded form on screen.
 */
#include "features/applications/presentation/controllers/electronic_application_screen_state.h"

#include "features/applications/data/applications_api_client.h"
#include "features/applications/data/applications_providers.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/domain/application_profile_prefill.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace verta::presentation {

using applications::ApplicationField;
using applications::ApplicationForm;

ElectronicApplicationScreenState::ElectronicApplicationScreenState(QObject *parent)
    : ElectronicApplicationScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

ElectronicApplicationScreenState::ElectronicApplicationScreenState(state::ProviderContainer &container,
                                                                   analytics::AccessTokenSource accessToken,
                                                                   QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken))
{
}

// load() reads m_eventId when it runs, so an id changed again in the same turn is still the one
// that is read.
void ElectronicApplicationScreenState::setEventId(const QString &id)
{
    if (id == m_eventId)
        return;
    m_eventId = id;
    Q_EMIT eventIdChanged();
    // The route's argument arrives after creation: read once, on the next turn.
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    // With this object as the timer's context, the call is dropped if the object is destroyed
    // before the next turn.
    QTimer::singleShot(0, this, [this] { async::fireAndForgetOn(this, &ElectronicApplicationScreenState::load); });
}

QVariantList ElectronicApplicationScreenState::fields() const
{
    QVariantList list;
    // Empty until load() has published the form. The kind goes out as the enum's number (Text 0,
    // Multiline 1, Number 2), so reordering the enum changes what the view receives.
    if (!m_formLoaded)
        return list;
    for (const ApplicationField &f : m_form.fields) {
        list.append(QVariantMap{{QStringLiteral("fieldId"), f.id},
                                {QStringLiteral("label"), f.label},
                                {QStringLiteral("kind"), int(f.kind)},
                                {QStringLiteral("value"), m_values.value(f.id)}});
    }
    return list;
}

void ElectronicApplicationScreenState::setValue(const QString &fieldId, const QString &text)
{
    // load() puts an entry in the map for each form field, so text for an id outside the form is
    // ignored. No signal is emitted, so typing does not make the view read fields() again.
    if (m_values.contains(fieldId))
        m_values.insert(fieldId, text);
}

void ElectronicApplicationScreenState::fail(const QString &text)
{
    m_errorText = text;
    // Once a form is loaded an error returns to it with the entered texts intact; before that
    // there is nothing to show, so the whole screen is marked as failed.
    m_status = m_formLoaded ? Status::Form : Status::Failed;
    Q_EMIT changed();
}

QCoro::Task<void> ElectronicApplicationScreenState::load()
{
    // The address and then the token are checked before any request; lacking either ends the load
    // with its own text.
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
    m_status = Status::Loading;
    m_errorText.clear();
    Q_EMIT changed();

    // The object can be destroyed while a read is awaited, so self is tested after each one before
    // a member is touched. Results gather in locals until then.
    QPointer<ElectronicApplicationScreenState> self(this);
    ApplicationForm form;
    QHash<QString, QString> values;
    qsizetype prefilled = 0;
    std::exception_ptr failure;
    try {
        const applications::ApplicationsApiClient client(base);
        QCoro::Task<QJsonObject> reading = client.getEventForApplication(token, m_eventId);
        const QJsonObject event = co_await std::move(reading);
        if (!self)
            co_return;
        form = ApplicationForm::fromEvent(event);
        // Each field starts with an empty text, so setValue() also accepts the fields that the
        // profile does not fill.
        for (const ApplicationField &f : std::as_const(form.fields))
            values.insert(f.id, QString());
        // This read shares the try block with the event, so a profile that cannot be read fails
        // the load too.
        QCoro::Task<profile::Profile> profileRead = m_container.readFuture(profile::unifiedCabinetProfileProvider);
        const profile::Profile member = co_await std::move(profileRead);
        if (!self)
            co_return;
        const auto prefill = profile::ApplicationProfilePrefill::prefillMap(member, form.fieldIds());
        for (const auto &[id, text] : prefill)
            values.insert(id, text);
        prefilled = prefill.size();
    } catch (...) {
        // Kept rather than handled here, because fail() touches members and self has to be tested
        // first.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        fail(verta::errorText(failure));
        co_return;
    }
    // No await lies between these assignments, so m_formLoaded is never true with a form and texts
    // that do not belong together.
    m_form = std::move(form);
    m_values = std::move(values);
    m_formLoaded = true;
    m_status = Status::Form;
    Q_EMIT changed();
    // The count is the number of entries the profile supplied: with 3 the message names 3 fields,
    // with 0 there is no message.
    if (prefilled > 0) {
        Q_EMIT message(QStringLiteral("Подставлены данные из личного кабинета (%1 полей). Проверьте и дополните "
                                      "при необходимости.")
                           .arg(prefilled),
                       4000);
    }
}

void ElectronicApplicationScreenState::send()
{
    // A second press while a send is running is ignored; submit() raises m_sending before its
    // first await.
    if (m_sending || !m_formLoaded)
        return;
    async::fireAndForget([self = QPointer(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->submit(QStringLiteral("pending"));
    });
}

void ElectronicApplicationScreenState::saveDraft()
{
    if (m_sending || !m_formLoaded)
        return;
    async::fireAndForget([self = QPointer(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->submit(QStringLiteral("draft"));
    });
}

// The status is taken by value, so it lives in the coroutine's frame and can still choose the
// message after the await.
QCoro::Task<void> ElectronicApplicationScreenState::submit(QString status)
{
    const QString base = m_container.read(applications::applicationsApiBaseUrlProvider).trimmed();
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    // Without an address or a token nothing is sent and no state changes.
    if (base.isEmpty() || token.isEmpty())
        co_return;
    m_sending = true;
    m_errorText.clear();
    Q_EMIT changed();

    // Taken once before the await, so the request and the comparison below use the same texts even
    // if the user goes on typing.
    const QJsonObject data = formData();
    // The same texts sent again (after a lost answer) carry the key of the first attempt.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("d"), data}, {QStringLiteral("s"), status}})
                                .toJson(QJsonDocument::Compact);
    // Sending "A" makes key 1, and sending "A" again reuses it. Changing to "B" makes key 2, and
    // going back to "A" makes key 3, since only the last body is remembered. The status is part of
    // the body, so a draft and an application with equal texts get different keys.
    if (body != m_attemptBody || m_attemptKey.isEmpty()) {
        m_attemptBody = body;
        m_attemptKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    QPointer<ElectronicApplicationScreenState> self(this);
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        const applications::ApplicationsApiClient client(base);
        QCoro::Task<QJsonObject> sending = client.createApplication(token, m_eventId, data, status, m_attemptKey);
        answer = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before either outcome is signalled, so the view can offer sending again after a
    // failure.
    m_sending = false;
    if (failure) {
        fail(verta::errorText(failure));
        co_return;
    }
    Q_EMIT changed();
    Q_EMIT message(applications::applicationSentMessage(status, answer), 4000);
    Q_EMIT finished();
}

} // namespace verta::presentation
