import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.News

// One news item (route "/news/<id>"): cover picture, title, author and date, revision, the
// "Действия" card (linked event, edit for authors), and the Markdown body; pull to refresh.
Rectangle {
    id: screen
    objectName: "newsDetailScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property NewsDetailScreenState detail: NewsDetailScreenState {
        newsId: screen.routeArguments.newsId !== undefined ? String(screen.routeArguments.newsId) : ""
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.detail
        function onNavigate(location) { AppNavigation.router.pushFromQml(location) }
    }

    VAppBar {
        id: appBar
        objectName: "newsDetailAppBar"
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Новость"
        backVisible: true
        backObjectName: "newsDetailBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Item {
        id: bodyArea
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "newsDetailProgress"
            anchors.centerIn: parent
            visible: screen.detail.status === NewsDetailScreenState.Status.Loading
        }

        VErrorView {
            messageObjectName: "newsDetailError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: screen.detail.status === NewsDetailScreenState.Status.Error
            message: screen.detail.errorMessage
            onRetry: screen.detail.refresh()
        }

        Column {
            objectName: "newsDetailMissing"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 16
            visible: screen.detail.status === NewsDetailScreenState.Status.Missing

            Text {
                objectName: "newsDetailMissingText"
                width: parent.width
                text: "Новость не найдена или не опубликована."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            VFilledButton {
                objectName: "newsDetailBack"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Назад"
                onClicked: AppNavigation.back(screen.routePage)
            }
        }

        Flickable {
            id: content
            objectName: "newsDetailContent"
            anchors.fill: parent
            visible: screen.detail.status === NewsDetailScreenState.Status.Item
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            flickableDirection: Flickable.VerticalFlick
            clip: true

            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: content.width - 32
                spacing: 12

                NewsImage {
                    objectName: "newsDetailCover"
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? 200 : 0
                    visible: screen.detail.coverUrl !== "" && !failed
                    collapseOnFailure: true
                    spinnerSize: 32
                    radius: 12
                    source: screen.detail.coverUrl
                }

                Text {
                    objectName: "newsDetailTitle"
                    Layout.fillWidth: true
                    text: screen.detail.title
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Theme.textTitle
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                }

                Text {
                    objectName: "newsDetailMeta"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: screen.detail.metaLine
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Theme.textBodyMedium
                    font.pixelSize: Theme.bodyMediumSize
                }

                Text {
                    objectName: "newsDetailRevision"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: screen.detail.revisionLine
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodySmallSize
                }

                VCard {
                    objectName: "newsDetailActions"
                    Layout.fillWidth: true
                    Layout.preferredHeight: actions.implicitHeight + 16

                    Column {
                        id: actions
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.topMargin: 8

                        Text {
                            objectName: "newsDetailActionsHeading"
                            x: 16
                            width: parent.width - 32
                            bottomPadding: 4
                            text: "Действия"
                            textFormat: Text.PlainText
                            color: Theme.textTitle
                            font.pixelSize: Theme.bodyLargeSize
                            font.weight: Font.DemiBold
                        }
                        VListTile {
                            objectName: "newsDetailEventAction"
                            width: parent.width
                            visible: screen.detail.hasEvent
                            title: "Связанное событие"
                            leading: Component {
                                VIcon { name: "event"; size: 24; color: Theme.textMuted }
                            }
                            onClicked: screen.detail.openEvent()
                        }
                        VListTile {
                            objectName: "newsDetailEditAction"
                            width: parent.width
                            visible: screen.detail.canEdit
                            title: "Править"
                            leading: Component {
                                VIcon { name: "edit"; size: 24; color: Theme.textMuted }
                            }
                            onClicked: screen.detail.openEditor()
                        }
                    }
                }

                Rectangle {
                    objectName: "newsDetailDivider"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.divider
                }

                NewsMarkdownBody {
                    id: markdownBody
                    Layout.fillWidth: true
                    markdown: screen.detail.body
                }
            }
        }

        VPullToRefresh {
            objectName: "newsDetailPull"
            target: content
            visible: content.visible
            enabled: content.visible
            refreshing: screen.detail.refreshing
            onRefresh: screen.detail.refresh()
        }
    }
}
