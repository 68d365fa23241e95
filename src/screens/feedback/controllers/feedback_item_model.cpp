/*
 * Converts feedback items from JSON into cards of ready display text and serves those cards as the
 * rows of a flat list.
 */
#include "screens/feedback/controllers/feedback_item_model.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

namespace verta::presentation {

FeedbackCard FeedbackCard::of(const feedback::FeedbackItem &item)
{
    FeedbackCard c;
    // Kept uncut, unlike the texts, because it is the row's key: shortened ids could coincide.
    c.id = utils::jsonValueText(item.value(QStringLiteral("id")));
    c.message = boundedText(utils::jsonValueText(item.value(QStringLiteral("message"))), kShownLongTextLimit);
    c.statusLine = boundedText(utils::jsonValueText(item.value(QStringLiteral("status"))), kShownTextLimit);
    const QJsonValue reply = item.value(QStringLiteral("admin_reply"));
    // Status and reply are cut separately, so a long status can't push the reply out. "new" with
    // the reply "Спасибо" gives "new", a line break and "Ответ: Спасибо".
    if (utils::jsonValuePresent(reply))
        c.statusLine += QStringLiteral("\nОтвет: ") + boundedText(utils::jsonValueText(reply), kShownLongTextLimit);
    return c;
}

int FeedbackItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant FeedbackItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const FeedbackCard &c = m_cards.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case MessageRole: return c.message;
    case StatusLineRole: return c.statusLine;
    default: return {};
    }
}

QHash<int, QByteArray> FeedbackItemModel::roleNames() const
{
    return {{IdRole, "itemId"}, {MessageRole, "message"}, {StatusLineRole, "statusLine"}};
}

bool FeedbackItemModel::setCards(const QList<FeedbackCard> &cards)
{
    // Taken first because assignRows() changes m_cards in place. Swapping one card for another
    // keeps the size, so the rows change without countChanged.
    const qsizetype before = m_cards.size();
    const bool changed = assignRows(m_cards, cards, &FeedbackCard::id);
    if (m_cards.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::presentation
