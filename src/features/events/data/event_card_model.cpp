/*
 * Serves a stored list of event cards to a Qt view as a flat list, one row per card and one role
 * per card field. A new list enters through setCards(), which lets assignRows() turn the stored
 * rows into the new ones by card id; data() then reads from the stored list.
 */
#include "features/events/data/event_card_model.h"

namespace verta::events {

int EventCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant EventCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const EventCard &c = m_cards.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case TitleRole: return c.title;
    case StatusLabelRole: return c.statusLabel;
    case ThirdPartyRole: return c.thirdParty;
    case DateLineRole: return c.dateLine;
    case LocationRole: return c.location;
    case LogoUrlRole: return c.logoUrl;
    default: return {};
    }
}

QHash<int, QByteArray> EventCardModel::roleNames() const
{
    return {{IdRole, "eventId"},
            {TitleRole, "title"},
            {StatusLabelRole, "statusLabel"},
            {ThirdPartyRole, "thirdParty"},
            {DateLineRole, "dateLine"},
            {LocationRole, "location"},
            {LogoUrlRole, "logoUrl"}};
}

bool EventCardModel::setCards(const QList<EventCard> &cards)
{
    // The size is taken first because assignRows() changes m_cards in place. Replacing three cards
    // with three others therefore returns a change without emitting countChanged.
    const qsizetype before = m_cards.size();
    const bool changed = assignRows(m_cards, cards, &EventCard::id);
    if (m_cards.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::events
