/*
 * Holds the news cards for QML and replaces them with as little disturbance to the views as it
 * can. setCards ignores an equal list, resets the model when the ids or their order differ, and
 * otherwise signals just the rows whose content changed; data and roleNames serve what it stored.
 */
#include "presentation/news/news_card_model.h"

namespace verta::presentation {

int NewsCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant NewsCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const NewsCard &c = m_cards.at(index.row());
    switch (role) {
    case IdRole:
        return c.id;
    case TitleRole:
        return c.title;
    case MetaRole:
        return c.meta;
    case ExcerptRole:
        return c.excerpt;
    case ImageUrlRole:
        return c.imageUrl;
    default:
        return {};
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
    if (cards == m_cards)
        return false;
    // Unequal sizes end the loop before it starts, so neither list is read past its end.
    bool sameIds = cards.size() == m_cards.size();
    for (qsizetype i = 0; sameIds && i < cards.size(); ++i)
        sameIds = cards.at(i).id == m_cards.at(i).id;
    if (!sameIds) {
        // Taken before m_cards is overwritten, since afterwards the two sizes would be equal. A
        // pure reorder resets without countChanged.
        const bool countChanges = cards.size() != m_cards.size();
        beginResetModel();
        m_cards = cards;
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return true;
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards.at(i) == m_cards.at(i))
            continue;
        m_cards[i] = cards.at(i);
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    return true;
}

} // namespace verta::presentation
