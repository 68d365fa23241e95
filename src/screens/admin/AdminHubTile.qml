import QtQuick
import Verta.Theme
import Verta.Controls

// One tool of the administration hub: a card with a glyph, a title, a subtitle, an optional badge
// and a chevron; emits clicked() when tapped.
VCard {
    id: card

    property string key
    property string glyph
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
        readonly property string glyph: card.glyph
        readonly property int badge: card.badge
        leading: Component {
            Text {
                // The Loader's component reaches the tile through one property.
                readonly property string glyph: row.glyph // qmllint disable unqualified
                width: 28
                text: glyph
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.primary
                font.pixelSize: 24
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
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u203a"
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: 24
                }
            }
        }
        onClicked: card.clicked()
    }
}
