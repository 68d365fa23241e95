import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The composers' tabs under the app bar, in its colours: the tabs (ComposerTab) share the width.
T.TabBar {
    id: bar

    implicitWidth: contentWidth
    implicitHeight: 48
    background: Rectangle {
        color: Theme.appBarBackground
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.tabDivider
        }
    }
    contentItem: ListView {
        model: bar.contentModel
        currentIndex: bar.currentIndex
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
    }
}
