import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A modal sheet rising from the bottom of the window with a drag handle; put the content inside.
// open() / close(); a tap on the dimmed page closes it.
T.Popup {
    id: sheet

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    x: 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    dim: true
    focus: true
    topPadding: 28
    bottomPadding: 16
    leftPadding: 16
    rightPadding: 16
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    function restingY(): real {
        return sheet.parent ? sheet.parent.height - sheet.height : 0
    }

    // Connected here rather than as a handler, which a sheet's own onAboutToShow would replace.
    Component.onCompleted: sheet.aboutToShow.connect(() => sheet.y = Qt.binding(() => sheet.restingY()))

    // The exit transition writes y, which ends its binding: each opening binds it to the bottom
    // edge again before the sheet rises there.
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 150; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: Theme.sheetBackground
        radius: 16
        // Square the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 10
            width: 32
            height: 4
            radius: 2
            color: Theme.textMuted
        }
    }

    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }
}
