/*
 * Searches members on the calls server and keeps the answer as a list model for QML. A search goes
 * from search() through fireAndForget and runIfAlive() into run(), which stores the server's rows
 * in m_found; relabel() turns them into VoiceUserRow values and hands them to the model. Since
 * m_found keeps the raw JSON, a change of the display-name mode repeats only that last step and
 * needs no request. Overlapping searches share m_running, m_found and m_errorText, so a search
 * that ends while the object lives must lower m_running once.
 */
#include "features/voice_calls/ui/controllers/voice_user_search_state.h"

#include "core/errors/error_texts.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/async/async_utils.h"
#include "platform/json/json_text.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::voice_calls {

namespace {

QString idOf(const QJsonObject &row)
{
    return utils::jsonScalarText(row.value(QStringLiteral("id")));
}

} // namespace

VoiceUserRow voiceUserRow(const QJsonObject &row, lirrel::LirrelDisplayNameMode mode)
{
    VoiceUserRow out;
    out.id = idOf(row);
    out.name = lirrel::LirrelUserDisplayName::format(row, mode);
    // Compared with a JSON boolean, so the number 1, the string "true" and a missing key all give
    // false.
    out.callable = row.value(QStringLiteral("callable")) == QJsonValue(true);
    return out;
}

QString voiceContactTitle(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Участник") : trimmed;
}

int VoiceUserRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VoiceUserRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const VoiceUserRow &row = m_rows.at(index.row());
    switch (role) {
    case IdRole: return row.id;
    case NameRole: return row.name;
    case TitleRole: return voiceContactTitle(row.name);
    case CallableRole: return row.callable;
    case CheckedRole: return row.checked;
    default: return {};
    }
}

QHash<int, QByteArray> VoiceUserRowModel::roleNames() const
{
    return {{IdRole, "userId"},
            {NameRole, "name"},
            {TitleRole, "title"},
            {CallableRole, "callable"},
            {CheckedRole, "checked"}};
}

void VoiceUserRowModel::setRows(const QList<VoiceUserRow> &rows)
{
    // assignRows changes m_rows in place, so the old size has to be taken first. A rename that
    // leaves 5 rows at 5 sends no countChanged.
    const qsizetype before = m_rows.size();
    assignRows(m_rows, rows, &VoiceUserRow::id);
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

VoiceUserSearchState::VoiceUserSearchState(QObject *parent) : VoiceUserSearchState(app::appContainer(), parent) {}

VoiceUserSearchState::VoiceUserSearchState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_model(new VoiceUserRowModel(this))
{
    connect(m_container.read(lirrel::lirrelDisplayNameModeProvider).get(),
            &lirrel::LirrelSettings::displayNameModeChanged, this, &VoiceUserSearchState::relabel);
    // Waiting for the event loop lets the creator set the query before the first search reads it.
    // With `this` as context, the call is dropped if the object dies first.
    QTimer::singleShot(0, this, [this] {
        // No signal is sent between this line and the ++m_running in search(), so listeners see
        // loading without a gap.
        m_pendingStart = false;
        search();
    });
}

VoiceUserSearchState::~VoiceUserSearchState() = default;

void VoiceUserSearchState::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    // Only stores the text; the server is asked when search() is called.
    m_query = query;
    Q_EMIT queryChanged();
}

VoiceUserSearchState::Status VoiceUserSearchState::status() const
{
    // The order matters: a new search hides an old error, and a failed search, whose rows are
    // empty too, reports Error and not Empty.
    if (loading())
        return Status::Loading;
    if (!m_errorText.isEmpty())
        return Status::Error;
    return m_model->rowCount() == 0 ? Status::Empty : Status::List;
}

void VoiceUserSearchState::search()
{
    QPointer<VoiceUserSearchState> self(this);
    const QString q = m_query.trimmed();
    ++m_running;
    Q_EMIT changed();
    async::fireAndForget([self, q] { return runIfAlive(self, q); });
}

// Static, so that self can be tested before a member is touched. The query is taken by value
// because the coroutine outlives the caller's string.
QCoro::Task<void> VoiceUserSearchState::runIfAlive(QPointer<VoiceUserSearchState> self, QString query)
{
    if (!self)
        co_return;
    auto task = self->run(std::move(query));
    co_await std::move(task);
}

QCoro::Task<void> VoiceUserSearchState::run(QString query)
{
    QPointer<VoiceUserSearchState> self(this);
    const auto api = m_container.read(voiceCallsApiClientProvider);
    const auto session = m_container.read(voiceCallActiveSessionProvider);
    VoiceCallBackend *backend = session ? session->backend() : nullptr;
    const QString token = backend ? backend->accessToken() : QString();
    const QString own = backend ? backend->memberId() : QString();
    // m_found and m_errorText stay as they were, so an earlier error shows again once loading
    // ends.
    if (!api || token.isEmpty()) {
        --m_running;
        Q_EMIT changed();
        co_return;
    }
    try {
        auto task = api->searchUsers(token, query);
        const QList<QJsonObject> rows = co_await std::move(task);
        // The object may have been destroyed during the await; from then on only the local self
        // may be read.
        if (!self)
            co_return;
        // With own "7", a row whose id text is "7" is dropped and a row without an id stays; with
        // own empty, every row stays.
        QList<QJsonObject> kept;
        for (const QJsonObject &row : rows)
            if (own.isEmpty() || idOf(row) != own)
                kept.append(row);
        m_found = kept;
        m_errorText.clear();
        // Lowered before relabel(), which emits changed, so that listeners do not still count this
        // search. With two running, 2 becomes 1 and Loading stays until the other ends.
        --m_running;
        relabel();
        Q_EMIT changed();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_found.clear();
        m_errorText = supabaseErrorUserMessage(e);
        --m_running;
        relabel();
        Q_EMIT changed();
        Q_EMIT searchFailed(m_errorText);
    }
}

void VoiceUserSearchState::relabel()
{
    const lirrel::LirrelDisplayNameMode mode =
        m_container.read(lirrel::lirrelDisplayNameModeProvider)->displayNameMode();
    QList<VoiceUserRow> rows;
    rows.reserve(m_found.size());
    for (const QJsonObject &row : std::as_const(m_found))
        rows.append(voiceUserRow(row, mode));
    m_model->setRows(rows);
    Q_EMIT changed();
}

} // namespace verta::voice_calls
