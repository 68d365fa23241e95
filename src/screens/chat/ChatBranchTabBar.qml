import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Core
import Verta.Screens.Chat

// The two tabs of a branch under the app bar: "Сообщения" (index 0) and "Задачи" (index 1).
T.TabBar {
    id: bar
    objectName: "chatBranchTabs"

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

    ChatBranchTab {
        objectName: "chatTabMessages"
        width: bar.width / 2
        text: L10n.chatTabMessages
    }
    ChatBranchTab {
        objectName: "chatTabTodos"
        width: bar.width / 2
        text: L10n.chatTabTodos
    }
}
