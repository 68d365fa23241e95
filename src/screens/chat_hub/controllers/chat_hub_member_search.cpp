/*
 * Turns typed text into user searches and shows the answer in a list model. Text passes through
 * the debounce timer or submit() into apply(), which starts run(); run() stores the raw rows in
 * m_found and calls relabel(). Model rows are built only in relabel(), so a new answer, a tick or
 * a change of the display-name mode redraws from m_found without another request. m_generation
 * lets only the newest search publish.
 */
#include "screens/chat_hub/controllers/chat_hub_member_search.h"

#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/ui/controllers/voice_user_search_state.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/state/app_container.h"

namespace verta::chat {

namespace {

QString idOf(const QJsonObject &row)
{
    return utils::jsonScalarText(row.value(QStringLiteral("id")));
}

} // namespace

ChatHubMemberSearch::ChatHubMemberSearch(QObject *parent) : ChatHubMemberSearch(app::appContainer(), parent) {}

ChatHubMemberSearch::ChatHubMemberSearch(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_model(new voice_calls::VoiceUserRowModel(this))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    connect(&m_debounce, &QTimer::timeout, this, [this] { apply(m_text.trimmed()); });
    // A mode switch renames the rows already found; no search is started.
    connect(m_container.read(lirrel::lirrelDisplayNameModeProvider).get(),
            &lirrel::LirrelSettings::displayNameModeChanged, this, &ChatHubMemberSearch::relabel);
    // The first search, of the empty query, once the sheet's properties are set.
    QTimer::singleShot(0, this, [this] {
        if (!m_query)
            apply(QString());
    });
}

ChatHubMemberSearch::~ChatHubMemberSearch() = default;

void ChatHubMemberSearch::setMultiple(bool on)
{
    if (m_multiple == on)
        return;
    m_multiple = on;
    Q_EMIT multipleChanged();
    // Ticks show only in multiple mode, so the rows are rebuilt. The chosen ids themselves are
    // kept.
    relabel();
}

void ChatHubMemberSearch::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    // Starting a running timer restarts it, so only a pause of the full interval lets a search
    // begin.
    m_debounce.start();
}

void ChatHubMemberSearch::submit()
{
    m_debounce.stop();
    apply(m_text.trimmed());
}

ChatHubMemberSearch::Status ChatHubMemberSearch::status() const
{
    // The order matters: rows and error text of the previous search stay stored while a new one
    // runs, and Loading has to hide them.
    if (m_loading)
        return Status::Loading;
    if (!m_errorText.isEmpty())
        return Status::Error;
    return m_model->rowCount() == 0 ? Status::Empty : Status::List;
}

void ChatHubMemberSearch::apply(const QString &query)
{
    // An unset m_query equals no string, so the first empty query gets through; after that a
    // repeated query stops here, even if its search failed.
    if (m_query == query)
        return;
    m_query = query;
    // Typing "an" and then "ann" may give generations 2 and 3; if the answer to 2 comes last,
    // run() finds 3 in the member and drops it.
    const quint64 generation = ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    QPointer<ChatHubMemberSearch> self(this);
    async::fireAndForget([self, generation, query]() -> QCoro::Task<void> {
        if (self)
            co_await self->run(generation, query);
    });
}

QCoro::Task<void> ChatHubMemberSearch::run(quint64 generation, QString query)
{
    QPointer<ChatHubMemberSearch> self(this);
    const auto api = m_container.read(voice_calls::voiceCallsApiClientProvider);
    const auto session = m_container.read(voice_calls::voiceCallActiveSessionProvider);
    voice_calls::VoiceCallBackend *backend = session ? session->backend() : nullptr;
    const QString token = backend ? backend->accessToken() : QString();
    const QString own = backend ? backend->memberId() : QString();
    QList<QJsonObject> kept;
    QString failure;
    // Without a client or token no request is made and the search count stays. The code still
    // publishes an empty result, so the status becomes Empty instead of staying Loading.
    if (api && !token.isEmpty()) {
        ++m_searches;
        try {
            auto searching = api->searchUsers(token, query);
            const QList<QJsonObject> rows = co_await std::move(searching);
            for (const QJsonObject &row : rows)
                if (own.isEmpty() || idOf(row) != own)
                    kept.append(row);
        } catch (const std::exception &e) {
            failure = verta::errorText(e);
            // status() tells a failure by its non-empty text, so a blank message is replaced.
            if (failure.trimmed().isEmpty())
                failure = QStringLiteral("error");
        }
    }
    if (!self || generation != m_generation)
        co_return; // the sheet closed, or a newer query took the result view
    m_found = kept;
    m_errorText = failure;
    m_loading = false;
    // The model is filled before changed() goes out, because status() reads its row count.
    relabel();
    Q_EMIT changed();
}

void ChatHubMemberSearch::setChosen(const QString &userId, bool chosen)
{
    if (!m_multiple || userId.isEmpty())
        return;
    // An id is appended only when absent, so the list holds no duplicates and keeps the ticking
    // order.
    const bool has = m_chosen.contains(userId);
    if (chosen == has)
        return;
    if (chosen)
        m_chosen.append(userId);
    else
        m_chosen.removeAll(userId);
    Q_EMIT chosenChanged();
    relabel();
}

QString ChatHubMemberSearch::labelOf(const QString &userId) const
{
    // Looks only at the rows now listed: a member ticked under an earlier query gives "" once the
    // new answer lacks them.
    for (const voice_calls::VoiceUserRow &row : m_model->rows())
        if (row.id == userId)
            return row.name;
    return QString();
}

void ChatHubMemberSearch::relabel()
{
    const lirrel::LirrelDisplayNameMode mode =
        m_container.read(lirrel::lirrelDisplayNameModeProvider)->displayNameMode();
    QList<voice_calls::VoiceUserRow> rows;
    rows.reserve(m_found.size());
    for (const QJsonObject &found : std::as_const(m_found)) {
        voice_calls::VoiceUserRow row = voice_calls::voiceUserRow(found, mode);
        row.checked = m_multiple && !row.id.isEmpty() && m_chosen.contains(row.id);
        rows.append(row);
    }
    m_model->setRows(rows);
}

} // namespace verta::chat
