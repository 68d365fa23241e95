/*
 * Serves the cards to the view by role and replaces them through the keyed row update of the base
 * class, reporting a new count only after the rows are in place.
 */
#include "features/news/data/news_card_model.h"

namespace verta::news {

int NewsCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no child rows, so a valid parent must give 0.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant NewsCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const NewsCard &c = m_cards.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case TitleRole: return c.title;
    case MetaRole: return c.meta;
    case ExcerptRole: return c.excerpt;
    case ImageUrlRole: return c.imageUrl;
    default: return {};
    }
}

QHash<int, QByteArray> NewsCardModel::roleNames() const
{
    return {{IdRole, "newsId"},
            {TitleRole, "title"},
            {MetaRole, "meta"},
            {ExcerptRole, "excerpt"},
            {ImageUrlRole, "imageUrl"}};
}

bool NewsCardModel::setCards(const QList<NewsCard> &cards)
{
    // Taken first because assignRows edits m_cards in place. Swapping one card for another leaves
    // the size equal and emits no countChanged, though the result is still true.
    const qsizetype countBefore = m_cards.size();
    const bool changed = assignRows(m_cards, cards, &NewsCard::id);
    if (m_cards.size() != countBefore)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::news
