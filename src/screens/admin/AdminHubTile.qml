import QtQuick
import Verta.Theme
import Verta.Controls

// One tool of the administration hub: a card with an icon, a title, a subtitle, an optional badge
// and a chevron; emits clicked() when tapped.
VCard {
    id: card

    property string key
    property string iconName
    property string title
    property string subtitle
    property int badge: 0

    signal clicked()

    objectName: "adminTile_" + card.key
    implicitHeight: row.implicitHeight

    VListTile {
        id: row
        objectName: "adminTileButton_" + card.key
        anchors.fill: parent
        title: card.title
        subtitle: card.subtitle
        readonly property string iconName: card.iconName
        readonly property int badge: card.badge
        leading: Component {
            VIcon {
                // The Loader's component reaches the tile through one property.
                name: row.iconName // qmllint disable unqualified
                size: 24
                color: Theme.primary
            }
        }
        trailing: Component {
            Row {
                // The Loader's component reaches the tile through one property.
                readonly property int badge: row.badge // qmllint disable unqualified
                spacing: 8
                VBadge {
                    objectName: "adminPendingBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    count: parent.badge
                }
                VIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    color: Theme.textMuted
                }
            }
        }
        onClicked: card.clicked()
    }
}
