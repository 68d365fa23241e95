/*
 * Backs the editor of one news item or event: loads it into m_form, lets the setters change the
 * form and sends the whole form back on save. The entity decides which fetch, parser, preview and
 * request body are used, so it and the item id must be set before the first load, one event loop
 * turn after construction. load() and runSave() share m_error, and each start clears the earlier
 * text. Form edits are announced by formChanged, loading and saving by statusChanged.
 */
#include "screens/admin/controllers/admin_edit_content_state.h"

#include "core/utils/markdown_links.h"
#include "features/admin/data/ecosystem_admin_api_client.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QPointer>
#include <QTimer>

namespace verta::admin {

AdminEditContentState::AdminEditContentState(QObject *parent) : AdminEditContentState(currentAccessToken, parent) {}

AdminEditContentState::AdminEditContentState(AccessTokenSource token, QObject *parent)
    : QObject(parent), m_token(std::move(token))
{
    // Waits one turn so that QML can assign the entity and the id first; load() reads both.
    QTimer::singleShot(0, this, &AdminEditContentState::reload);
}

void AdminEditContentState::setEntity(const QString &entity)
{
    if (entity == m_entity)
        return;
    m_entity = entity;
    Q_EMIT entityChanged();
    // The preview is built differently for news and events, so form bindings must be read again
    // although no field changed.
    Q_EMIT formChanged();
}

void AdminEditContentState::setItemId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT entityChanged();
}

QString AdminEditContentState::screenTitle() const
{
    return (isNews() ? QStringLiteral("Правка новости ") : QStringLiteral("Правка мероприятия ")) + m_id;
}

// Shared by text setters: `field` refers to the string to change, and an equal value emits
// nothing, which stops two-way bindings from looping.
void AdminEditContentState::setText(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT formChanged();
}

QStringList AdminEditContentState::categoryLabels() const
{
    QStringList labels;
    for (const CategoryEntry &e : adminCategoryEntries())
        labels.append(e.label);
    return labels;
}

int AdminEditContentState::categoryIndex() const
{
    // A missing category is looked up as the empty string, so it selects the entry whose value is
    // empty, if there is one.
    const QString value = m_form.category.value_or(QString()).trimmed();
    const auto &entries = adminCategoryEntries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).value == value)
            return i;
    }
    // The stored category is not in the list; categoryLabel() then shows its raw text.
    return -1;
}

void AdminEditContentState::setCategoryIndex(int index)
{
    const auto &entries = adminCategoryEntries();
    // Choosing the entry already shown keeps the stored text as it is: " x " matches entry "x"
    // after trimming and is not rewritten to "x".
    if (index < 0 || index >= entries.size() || index == categoryIndex())
        return;
    const QString value = entries.at(index).value;
    // The entry with an empty value means no category, stored as nullopt and not as an empty
    // string.
    m_form.category = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    Q_EMIT formChanged();
}

QString AdminEditContentState::categoryLabel() const
{
    const int index = categoryIndex();
    return index >= 0 ? adminCategoryEntries().at(index).label : m_form.category.value_or(QString());
}

void AdminEditContentState::setMarathon(bool on)
{
    if (on == m_form.marathon)
        return;
    m_form.marathon = on;
    Q_EMIT formChanged();
}

void AdminEditContentState::setFeatured(bool on)
{
    if (on == m_form.featured)
        return;
    m_form.featured = on;
    Q_EMIT formChanged();
}

void AdminEditContentState::setPublished(bool on)
{
    // Only two statuses can be set here: switching off turns any other stored status into "draft".
    const QString status = on ? QStringLiteral("published") : QStringLiteral("draft");
    if (status == m_form.status)
        return;
    m_form.status = status;
    Q_EMIT formChanged();
}

QString AdminEditContentState::dateFromText() const
{
    return m_form.dateFrom ? m_form.dateFrom->toString(Qt::ISODate) : QStringLiteral("—");
}

QString AdminEditContentState::dateToText() const
{
    return m_form.dateTo ? m_form.dateTo->toString(Qt::ISODate) : QStringLiteral("—");
}

QString AdminEditContentState::previewMarkdown() const
{
    return utils::linkifyBareUrlsInMarkdown(isNews() ? m_form.newsPreviewMarkdown() : m_form.eventPreviewMarkdown());
}

QString AdminEditContentState::pickerStart(bool end) const
{
    // The end picker falls back to the start day and then to today: with a start on the 10th and
    // no end, it opens on the 10th.
    const QDate day = end ? m_form.dateTo.value_or(m_form.dateFrom.value_or(QDate::currentDate()))
                          : m_form.dateFrom.value_or(QDate::currentDate());
    return day.toString(Qt::ISODate);
}

QString AdminEditContentState::pickerFirstDay() const
{
    // Counted from the current year: in 2030 the picker runs from 1 January 2028 to 1 January
    // 2035, the end given by pickerLastDay().
    return QDate(QDate::currentDate().year() - 2, 1, 1).toString(Qt::ISODate);
}

QString AdminEditContentState::pickerLastDay() const
{
    return QDate(QDate::currentDate().year() + 5, 1, 1).toString(Qt::ISODate);
}

void AdminEditContentState::setDay(bool end, const QString &isoDay)
{
    const QDate day = QDate::fromString(isoDay, Qt::ISODate);
    // Empty or malformed text leaves the stored day alone, so this method cannot clear a day.
    if (!day.isValid())
        return;
    (end ? m_form.dateTo : m_form.dateFrom) = day;
    Q_EMIT formChanged();
}

void AdminEditContentState::reload()
{
    async::fireAndForgetOn(this, &AdminEditContentState::load);
}

QCoro::Task<void> AdminEditContentState::load()
{
    QPointer<AdminEditContentState> self(this);
    const QString accessToken = token();
    if (accessToken.isEmpty()) {
        m_error = QStringLiteral("Нет сессии.");
        m_loading = false;
        Q_EMIT statusChanged();
        co_return;
    }
    m_loading = true;
    m_error.clear();
    Q_EMIT statusChanged();
    // Read once so that the answer is parsed as the kind that was requested, even if the entity
    // changes during the wait.
    const bool news = isNews();
    QJsonObject item;
    std::optional<QString> failure;
    try {
        const EcosystemAdminApiClient client;
        auto reading = news ? client.fetchNewsById(accessToken, m_id) : client.fetchEventById(accessToken, m_id);
        item = co_await std::move(reading);
    } catch (const TransportError &e) {
        // The service's refusal as it answered it ("HTTP 403 ..."), without the error's kind.
        failure = e.message().isEmpty() ? e.text() : e.message();
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = *failure;
    } else {
        m_form = news ? AdminContentForm::fromNews(item) : AdminContentForm::fromEvent(item);
        // Set only after a successful load and not reset by a later one: if a reload fails, the
        // form keeps its contents and this stays true.
        m_loaded = true;
        Q_EMIT formChanged();
    }
    m_loading = false;
    Q_EMIT statusChanged();
}

void AdminEditContentState::save()
{
    if (!canSave() || token().isEmpty())
        return;
    // Raised before the coroutine starts, so the screen shows the saving state from the moment of
    // the call.
    m_saving = true;
    m_error.clear();
    Q_EMIT statusChanged();
    async::fireAndForgetOn(this, &AdminEditContentState::runSave);
}

QCoro::Task<void> AdminEditContentState::runSave()
{
    QPointer<AdminEditContentState> self(this);
    const QString accessToken = token();
    std::optional<QString> failure;
    try {
        // The body is built before the wait; edits made while the request runs change the form but
        // not what is sent.
        const QByteArray body = isNews() ? m_form.newsBody() : m_form.eventBody();
        const EcosystemAdminApiClient client;
        auto saving = isNews() ? client.updateNewsAdmin(accessToken, m_id, body)
                               : client.updateEventAdmin(accessToken, m_id, body);
        co_await std::move(saving);
    } catch (const TransportError &e) {
        failure = e.message().isEmpty() ? e.text() : e.message();
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_saving = false;
    // The form is not touched on failure, so the user's edits remain for another attempt.
    if (failure)
        m_error = *failure;
    Q_EMIT statusChanged();
    // Signalled after m_saving is lowered and statusChanged sent, so a handler of saved() that
    // closes the editor finds the state settled.
    if (!failure) {
        Q_EMIT message(QStringLiteral("Сохранено."));
        Q_EMIT saved();
    }
}

} // namespace verta::admin
