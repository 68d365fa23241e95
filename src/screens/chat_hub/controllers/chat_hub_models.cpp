/*
 * Offers the hub's channels and meeting invitations to QML as two flat keyed lists. setRows()
 * hands the new rows to assignRows() with the field that serves as key, while rowCount() and
 * data() read the stored list.
 */
#include "screens/chat_hub/controllers/chat_hub_models.h"

namespace verta::chat {

int ChatHubChannelModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatHubChannelModel::data(const QModelIndex &index, int role) const
{
    // An index past the end, such as one kept from a longer list, gives an empty value instead of
    // reading out of range.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ChatChannelSummary &row = m_rows.at(index.row());
    switch (role) {
    case ChannelIdRole: return row.id;
    case TitleRole: return row.listTitle();
    case IsDirectRole: return row.isDirect();
    default: return {};
    }
}

QHash<int, QByteArray> ChatHubChannelModel::roleNames() const
{
    return {{ChannelIdRole, "channelId"}, {TitleRole, "title"}, {IsDirectRole, "isDirect"}};
}

void ChatHubChannelModel::setRows(const QList<ChatChannelSummary> &rows)
{
    // Taken before assignRows() changes m_rows. Replacing one of three channels leaves 3 and 3, so
    // countChanged is not sent.
    const int before = int(m_rows.size());
    assignRows(m_rows, rows, &ChatChannelSummary::id);
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

int ChatHubInviteModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatHubInviteModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const hub::MeetingInviteNotification &row = m_rows.at(index.row());
    switch (role) {
    case BookingIdRole: return row.bookingId;
    case RoomTitleRole: return row.roomTitle;
    default: return {};
    }
}

QHash<int, QByteArray> ChatHubInviteModel::roleNames() const
{
    return {{BookingIdRole, "bookingId"}, {RoomTitleRole, "roomTitle"}};
}

void ChatHubInviteModel::setRows(const QList<hub::MeetingInviteNotification> &rows)
{
    const int before = int(m_rows.size());
    // Rows are matched by booking id, so two invitations to rooms of the same title stay distinct.
    assignRows(m_rows, rows, &hub::MeetingInviteNotification::bookingId);
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

} // namespace verta::chat
