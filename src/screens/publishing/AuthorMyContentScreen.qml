pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Publishing

// The author's own news or events ("/cabinet/my-content?kind=..."): a spinner, the error with
// "Повторить", the empty text, or the rows, each opening its detail page; pull down to reload.
Rectangle {
    id: screen
    objectName: "authorMyContentScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property AuthorMyContentState content: AuthorMyContentState {
        kind: screen.routeArguments.kind ? String(screen.routeArguments.kind) : "news"
    }

    color: Theme.pageBackground
    implicitWidth: 1120
    implicitHeight: 760

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.content.title
        backVisible: true
        backObjectName: "publishingBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "myContentLoading"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: screen.content.status === PublishingListStatus.Loading
    }
    VErrorView {
        objectName: "myContentError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: screen.content.status === PublishingListStatus.Error
        message: screen.content.error
        onRetry: screen.content.reload()
    }
    Text {
        objectName: "myContentEmpty"
        anchors.centerIn: parent
        visible: screen.content.status === PublishingListStatus.Empty
        text: screen.content.emptyText
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.pixelSize: Theme.bodyLargeSize
    }

    ListView {
        id: list
        objectName: "myContentList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.content.status === PublishingListStatus.List
        clip: true
        model: screen.content.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row
            required property int index
            required property string itemId
            required property string title
            required property string subtitle
            required property string path
            width: list.width
            implicitHeight: tile.implicitHeight + 1

            VListTile {
                id: tile
                objectName: "myContentRow_" + row.itemId
                anchors.left: parent.left
                anchors.right: parent.right
                title: row.title
                subtitle: row.subtitle
                rightPadding: 40
                onClicked: AppNavigation.router.pushFromQml(row.path)
            }
            VIcon {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: tile.verticalCenter
                name: "chevron_right"
                color: Theme.textMuted
                size: 22
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                visible: row.index < list.count - 1
                color: Theme.divider
            }
        }
    }
    VPullToRefresh {
        target: list
        refreshing: screen.content.status === PublishingListStatus.Loading
        onRefresh: screen.content.reload()
    }
}
