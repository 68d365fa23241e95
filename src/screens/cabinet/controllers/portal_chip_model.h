#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One chip of the cabinet's portals: the portal's key and title and whether it is the one shown.
struct PortalChip {
    QString key;
    QString title;
    bool selected = false;
    bool operator==(const PortalChip &) const = default;
};

// The portal chips of the cabinet, keyed by portal key; updated row by row, never reset.
// Roles: portalKey, title, selected.
class PortalChipModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CabinetScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, SelectedRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PortalChip> &chips() const { return m_chips; }
    bool setChips(const QList<PortalChip> &chips);

Q_SIGNALS:
    void countChanged();

private:
    QList<PortalChip> m_chips;
};

} // namespace verta::presentation
