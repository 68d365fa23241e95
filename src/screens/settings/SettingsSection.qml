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
    property string iconName: "settings"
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
                readonly property string iconName: section.iconName // qmllint disable unqualified
                implicitWidth: 28
                implicitHeight: 28
                VSpinner {
                    anchors.fill: parent
                    visible: mark.busy
                }
                VIcon {
                    anchors.centerIn: parent
                    visible: !mark.busy
                    name: mark.failed ? "error_outline" : mark.iconName
                    color: mark.failed ? Theme.error : Theme.primary
                }
            }
        }
        trailing: Component {
            VIcon {
                id: arrow
                readonly property bool open: section.open // qmllint disable unqualified
                name: arrow.open ? "expand_less" : "expand_more"
                color: Theme.textMuted
            }
        }
    }

    Column {
        id: body
        width: section.width
        visible: section.open
    }
}
