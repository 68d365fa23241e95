import QtQuick
import Verta.Theme
import Verta.Controls

// A collapsible section of the settings list: a header row (an icon, or a small progress indicator
// while `busy`, or an error mark when `failed`; the title; the subtitle; an arrow) that opens and
// closes the rows below it. Collapsed at first; a section without rows does not open.
Column {
    id: section

    property string title
    property string subtitle
    property string icon: "\u2699"
    property bool busy: false
    property bool failed: false
    property bool expanded: false
    readonly property bool open: expanded && !busy && !failed
    property string headerName: ""
    default property alias rows: body.data

    VListTile {
        objectName: section.headerName
        width: section.width
        title: section.title
        subtitle: section.subtitle
        onClicked: section.expanded = !section.expanded
        leading: Component {
            Item {
                implicitWidth: 28
                implicitHeight: 28
                VSpinner {
                    anchors.fill: parent
                    visible: section.busy
                }
                Text {
                    anchors.centerIn: parent
                    visible: !section.busy
                    text: section.failed ? "\u26a0" : section.icon
                    color: section.failed ? Theme.error : Theme.primary
                    font.pixelSize: 20
                    textFormat: Text.PlainText
                }
            }
        }
        trailing: Component {
            Text {
                text: section.open ? "\u25b4" : "\u25be"
                color: Theme.textMuted
                font.pixelSize: 16
                textFormat: Text.PlainText
            }
        }
    }

    Column {
        id: body
        width: section.width
        visible: section.open
    }
}
