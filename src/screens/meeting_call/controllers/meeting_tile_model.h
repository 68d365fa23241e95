#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::meetings {

// One shown participant of a meeting call: who it is, the label of its tile and whether its
// video is drawn (a subscribed, unmuted video track) or its label stands in the middle instead.
struct MeetingTile {
    QString identity;
    QString label;
    bool videoShown = false;

    bool operator==(const MeetingTile &) const = default;
};

// The remote participants shown on the meeting stage, in the room's order. assign() changes the
// rows in place: a participant who stays keeps its row (and the video output of its delegate),
// rows of those who left are removed and newcomers are inserted where they stand.
class MeetingTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MeetingCallScreenState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdentityRole = Qt::UserRole + 1, LabelRole, VideoShownRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_tiles.size()); }
    const QList<MeetingTile> &tiles() const { return m_tiles; }
    void assign(const QList<MeetingTile> &tiles);

Q_SIGNALS:
    void countChanged();

private:
    QList<MeetingTile> m_tiles;
};

} // namespace verta::meetings
