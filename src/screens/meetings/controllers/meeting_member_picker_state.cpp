/*
 * Backs a picker that searches members by text and lists the hits as id and name pairs. A search
 * takes a new ticket, raises the loading flag and starts a coroutine; that coroutine asks the
 * meetings API, turns the answer into rows and hands them to the list model. The ticket ties these
 * together: only the newest search may replace the rows or lower the flag. The coroutine holds its
 * owner weakly and looks at it again after the wait.
 */
#include "screens/meetings/controllers/meeting_member_picker_state.h"

#include "features/meetings/data/meetings_api_client.h"
#include "features/meetings/data/meetings_session.h"
#include "features/meetings/domain/meeting_room_card.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

namespace verta::meetings {

int MeetingMemberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant MeetingMemberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_members.size())
        return {};
    const auto &m = m_members.at(index.row());
    if (role == UserIdRole)
        return m.first;
    if (role == NameRole)
        return m.second;
    return {};
}

QHash<int, QByteArray> MeetingMemberListModel::roleNames() const
{
    return {{UserIdRole, "userId"}, {NameRole, "name"}};
}

// Replaces the whole list with a model reset, so views drop their rows and read them anew. No row
// is matched with an earlier one.
void MeetingMemberListModel::setMembers(QList<QPair<QString, QString>> members)
{
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

MeetingMemberPickerState::MeetingMemberPickerState(QObject *parent)
    : MeetingMemberPickerState(app::appContainer(), parent)
{
}

MeetingMemberPickerState::MeetingMemberPickerState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_session(container.read(meetingsSessionProvider)),
      m_members(new MeetingMemberListModel(this))
{
}

MeetingMemberPickerState::~MeetingMemberPickerState() = default;

// Values that are not strings are skipped like blank ones. With `first_name` " Anna ", `last_name`
// null and `nickname` "an" the result is "Anna an".
QString MeetingMemberPickerState::shownName(const QJsonObject &member)
{
    QStringList parts;
    for (const char *key : {"first_name", "last_name", "nickname"}) {
        const QJsonValue v = member.value(QLatin1String(key));
        if (v.isString() && !v.toString().trimmed().isEmpty())
            parts.append(v.toString().trimmed());
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    return meetingTextOf(member.value(QStringLiteral("id")));
}

void MeetingMemberPickerState::search(const QString &query)
{
    // The number marks this search as the newest. If search 1 answers after search 2 has begun, 1
    // no longer equals m_ticket, so its rows are dropped and the progress goes on until search 2
    // ends.
    const quint64 ticket = ++m_ticket;
    // The flag starts out true, so the first search emits nothing here; a signal is sent only when
    // the value really changes.
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    async::fireAndForget([self = QPointer(this), query, ticket] { return run(self, query, ticket); });
}

QCoro::Task<void> MeetingMemberPickerState::run(QPointer<MeetingMemberPickerState> self, QString query, quint64 ticket)
{
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (client && !token.isEmpty()) {
        try {
            auto searching = client->searchUsers(token, query.trimmed());
            const QList<QJsonObject> users = co_await std::move(searching);
            if (!self)
                co_return;
            if (ticket == self->m_ticket) {
                QList<QPair<QString, QString>> rows;
                for (const QJsonObject &u : users)
                    rows.append({meetingTextOf(u.value(QStringLiteral("id"))), shownName(u)});
                self->m_members->setMembers(std::move(rows));
            }
        } catch (const std::exception &) {
            // A transport failure: the list stays as it was.
        }
    }
    // Reached after success, after a failure and when no request could be sent, so the newest
    // search ends the progress in each case. The owner is tested again because a failed request
    // skips the test inside the try block.
    if (self && ticket == self->m_ticket && self->m_loading) {
        self->m_loading = false;
        Q_EMIT self->loadingChanged();
    }
}

} // namespace verta::meetings
