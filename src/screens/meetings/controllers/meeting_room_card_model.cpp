/*
 * Keeps the room cards as rows and gives their fields to QML by role. A new list goes through the
 * keyed base model, with the room id as the key and a field comparison that tells whether a card
 * has changed. The screen's state reads whole cards back by row number when a button is pressed.
 */
#include "screens/meetings/controllers/meeting_room_card_model.h"

namespace verta::meetings {

namespace {

// The room id is left out because it is the key by which rows are matched. The booking id and
// participation have no role, yet they count as changes, since opening and declining read them
// from the stored card.
bool sameCard(const MeetingRoomCard &a, const MeetingRoomCard &b)
{
    return a.kind == b.kind && a.title == b.title && a.subtitle == b.subtitle && a.statusLine == b.statusLine
           && a.actionLabel == b.actionLabel && a.declineLabel == b.declineLabel && a.actionEnabled == b.actionEnabled
           && a.highlighted == b.highlighted && a.bookingId == b.bookingId && a.participation == b.participation;
}

} // namespace

int MeetingRoomCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant MeetingRoomCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const MeetingRoomCard &c = m_cards.at(index.row());
    switch (role) {
    case RoomIdRole: return c.roomId;
    case TitleRole: return c.title;
    case SubtitleRole: return c.subtitle;
    case StatusLineRole: return c.statusLine;
    case ActionLabelRole: return c.actionLabel;
    case DeclineLabelRole: return c.declineLabel;
    case ActionEnabledRole: return c.actionEnabled;
    case HighlightedRole: return c.highlighted;
    case KindRole: return int(c.kind);
    default: return {};
    }
}

QHash<int, QByteArray> MeetingRoomCardModel::roleNames() const
{
    return {{RoomIdRole, "roomId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {StatusLineRole, "statusLine"},
            {ActionLabelRole, "actionLabel"},
            {DeclineLabelRole, "declineLabel"},
            {ActionEnabledRole, "actionEnabled"},
            {HighlightedRole, "highlighted"},
            {KindRole, "kind"}};
}

void MeetingRoomCardModel::setCards(QList<MeetingRoomCard> cards)
{
    assignRows(m_cards, std::move(cards), &MeetingRoomCard::roomId, sameCard);
}

// Hands out a copy, so the caller's card outlives a later setCards(). A row outside the list gives
// nullopt.
std::optional<MeetingRoomCard> MeetingRoomCardModel::card(int row) const
{
    if (row < 0 || row >= m_cards.size())
        return std::nullopt;
    return m_cards.at(row);
}

} // namespace verta::meetings
