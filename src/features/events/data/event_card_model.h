#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>

namespace verta::events {

// One card of the event catalogue as the view shows it.
struct EventCard {
    QString id;
    QString title;
    QString statusLabel;
    bool thirdParty = false;
    QString dateLine;
    QString location;
    QString logoUrl; // empty without a logo
    bool operator==(const EventCard &) const = default;
};

// The cards of the catalogue's chosen segment, keyed by the event id; updated row by row, never
// reset. Roles: eventId, title, statusLabel, thirdParty, dateLine, location, logoUrl.
class EventCardModel : public models::KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        StatusLabelRole,
        ThirdPartyRole,
        DateLineRole,
        LocationRole,
        LogoUrlRole,
        LastRole = LogoUrlRole
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<EventCard> &cards() const { return m_cards; }
    bool setCards(const QList<EventCard> &cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<EventCard> m_cards;
};

} // namespace verta::events
