/*
 * Declares the list model between the rooms screen's state, which sets and reads whole cards, and
 * QML, which sees only the fields that have a role.
 */
#pragma once

#include "features/meetings/domain/meeting_room_card.h"
#include "platform/models/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace verta::meetings {

// The room cards of the rooms list, keyed by room id; rows change in place.
class MeetingRoomCardModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the rooms screen's state")

public:
    // A new role needs an entry here, a case in data() and a name in roleNames(); without the name
    // QML cannot reach it.
    enum Role {
        RoomIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        StatusLineRole,
        ActionLabelRole,
        DeclineLabelRole,
        ActionEnabledRole,
        HighlightedRole,
        KindRole,
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(QList<MeetingRoomCard> cards);
    // The reference shows the model's own list, so its content changes with the next setCards().
    const QList<MeetingRoomCard> &cards() const { return m_cards; }
    std::optional<MeetingRoomCard> card(int row) const;

private:
    QList<MeetingRoomCard> m_cards;
};

} // namespace verta::meetings
