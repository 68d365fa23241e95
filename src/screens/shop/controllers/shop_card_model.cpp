/*
 * Turns shop rows into display cards and serves them to QML as a flat list. A static builder makes
 * the cards, setCards merges them by id into the list already held, and data answers each role
 * from the card at the asked row. Both builders start from the same shared fields and add only
 * what differs between the two lists.
 */
#include "screens/shop/controllers/shop_card_model.h"

#include "features/shop/domain/shop_row_texts.h"
#include "platform/json/json_text.h"

namespace verta::presentation {

using shop::ShopRowTexts;

int ShopCardModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant ShopCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const ShopCard &c = m_cards.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case TitleRole: return c.title;
    case DescriptionRole: return c.description;
    case PriceRole: return c.price;
    case ImageUrlRole: return c.imageUrl;
    case RowRole: return c.row;
    default: return {};
    }
}

QHash<int, QByteArray> ShopCardModel::roleNames() const
{
    return {{IdRole, "itemId"},   {TitleRole, "title"},       {DescriptionRole, "description"},
            {PriceRole, "price"}, {ImageUrlRole, "imageUrl"}, {RowRole, "row"}};
}

bool ShopCardModel::setCards(const QList<ShopCard> &cards)
{
    // Taken before the merge because assignRows edits m_cards in place. Replacing 3 cards with 3
    // others emits no countChanged; going from 3 to 5 does.
    const qsizetype before = m_cards.size();
    const bool changed = assignRows(m_cards, cards, &ShopCard::id);
    if (m_cards.size() != before)
        Q_EMIT countChanged();
    return changed;
}

namespace {

ShopCard cardOf(const shop::ShopRow &row)
{
    ShopCard c;
    c.id = utils::jsonValueText(row.value(QStringLiteral("id")));
    c.title = ShopRowTexts::title(row);
    c.description = ShopRowTexts::description(row);
    // The whole row travels with the card, so the item page can be filled from it without another
    // read.
    c.row = row.toVariantMap();
    return c;
}

} // namespace

QList<ShopCard> ShopCardModel::catalogCards(const QList<shop::ShopRow> &rows)
{
    QList<ShopCard> cards;
    cards.reserve(rows.size());
    for (const shop::ShopRow &row : rows) {
        ShopCard c = cardOf(row);
        c.price = ShopRowTexts::catalogPrice(row);
        c.imageUrl = ShopRowTexts::cardImage(row);
        cards.append(std::move(c));
    }
    return cards;
}

QList<ShopCard> ShopCardModel::fleaCards(const QList<shop::ShopRow> &rows)
{
    QList<ShopCard> cards;
    cards.reserve(rows.size());
    for (const shop::ShopRow &row : rows) {
        ShopCard c = cardOf(row);
        // imageUrl stays empty here, which the view shows as the image icon.
        c.price = ShopRowTexts::fleaPrice(row);
        cards.append(std::move(c));
    }
    return cards;
}

} // namespace verta::presentation
