#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One entry of the cabinet's menu: what it is called and where it leads.
struct CabinetMenuEntry {
    QString key;
    QString title;
    QString subtitle;
    QString location;
    bool operator==(const CabinetMenuEntry &) const = default;
};

// The entries of the cabinet's menu, keyed by entry; updated row by row, never reset.
// Roles: key, title, subtitle, location.
class CabinetMenuModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CabinetScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, LocationRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CabinetMenuEntry> &entries() const { return m_entries; }
    bool setEntries(const QList<CabinetMenuEntry> &entries);

Q_SIGNALS:
    void countChanged();

private:
    QList<CabinetMenuEntry> m_entries;
};

} // namespace verta::presentation
