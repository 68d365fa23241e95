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
                id: mark
                // The section's state, reached from the mark's component (a Loader in Qt 6.4
                // cannot load a bound one).
                readonly property bool busy: section.busy // qmllint disable unqualified
                readonly property bool failed: section.failed // qmllint disable unqualified
                readonly property string glyph: section.icon // qmllint disable unqualified
                implicitWidth: 28
                implicitHeight: 28
                VSpinner {
                    anchors.fill: parent
                    visible: mark.busy
                }
                Text {
                    anchors.centerIn: parent
                    visible: !mark.busy
                    text: mark.failed ? "\u26a0" : mark.glyph
                    color: mark.failed ? Theme.error : Theme.primary
                    font.pixelSize: 20
                    textFormat: Text.PlainText
                }
            }
        }
        trailing: Component {
            Text {
                id: arrow
                readonly property bool open: section.open // qmllint disable unqualified
                text: arrow.open ? "\u25b4" : "\u25be"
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
