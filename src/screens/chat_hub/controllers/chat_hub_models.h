#pragma once

#include "features/chat/domain/chat_channel_summary.h"
#include "features/hub/domain/hub_notifications_state.h"
#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace verta::chat {

// The member's channels as the hub lists them, keyed by channel id, in the list's order.
// Roles: channelId, title (ChatChannelSummary::listTitle), isDirect.
class ChatHubChannelModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the hub screen's state")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { ChannelIdRole = Qt::UserRole + 1, TitleRole, IsDirectRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatChannelSummary> &rows() const { return m_rows; }
    void setRows(const QList<ChatChannelSummary> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<ChatChannelSummary> m_rows;
};

// The meeting invitations waiting for the member, keyed by booking id, in the counters' order.
// Roles: bookingId, roomTitle.
class ChatHubInviteModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the hub screen's state")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { BookingIdRole = Qt::UserRole + 1, RoomTitleRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<hub::MeetingInviteNotification> &rows() const { return m_rows; }
    void setRows(const QList<hub::MeetingInviteNotification> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<hub::MeetingInviteNotification> m_rows;
};

} // namespace verta::chat
