#pragma once

#include "features/feedback/data/feedback_client.h"
#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One card of the member's feedback as the view shows it.
struct FeedbackCard {
    QString id;
    QString message;    // the item's "message" in text form (empty when absent)
    QString statusLine; // its "status", then, with a reply, a line break, "Ответ: " and the reply
    bool operator==(const FeedbackCard &) const = default;

    static FeedbackCard of(const feedback::FeedbackItem &item);
};

// The member's feedback cards in the server's order, keyed by the item's id; updates change the
// rows one by one. Roles: itemId, message, statusLine.
class FeedbackItemModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FeedbackScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, MessageRole, StatusLineRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FeedbackCard> &cards() const { return m_cards; }
    bool setCards(const QList<FeedbackCard> &cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<FeedbackCard> m_cards;
};

} // namespace verta::presentation
