pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Publishing

// The member's social-publishing jobs ("/publishing/social-queue"): the help card opened, then a
// spinner, the error with "Повторить", the empty text or one card per job; the app bar's refresh
// loads again.
Rectangle {
    id: screen
    objectName: "socialQueueScreen"

    property RouterPage routePage
    property SocialPublishQueueState queue: SocialPublishQueueState {}

    color: Theme.pageBackground
    implicitWidth: 1120
    implicitHeight: 760

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Очередь соцсетей"
        backVisible: true
        backObjectName: "publishingBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)

        VIconButton {
            objectName: "publishingRefresh"
            iconName: "refresh"
            iconColor: Theme.appBarForeground
            enabled: screen.queue.status !== PublishingListStatus.Loading
            toolTipText: "Обновить"
            onClicked: screen.queue.reload()
        }
    }

    Flickable {
        id: content
        objectName: "socialQueueContent"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (content.width - width) / 2)
            y: 16
            width: Math.min(content.width - 32, 820)
            spacing: 8

            SocialQueueRequirementsPanel {
                objectName: "socialQueueHelp"
                Layout.fillWidth: true
                expanded: true
            }
            VSpinner {
                objectName: "socialQueueLoading"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                width: 36
                height: 36
                visible: screen.queue.status === PublishingListStatus.Loading
            }
            VErrorView {
                objectName: "socialQueueError"
                Layout.fillWidth: true
                visible: screen.queue.status === PublishingListStatus.Error
                message: screen.queue.error
                onRetry: screen.queue.reload()
            }
            Text {
                objectName: "socialQueueEmpty"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                visible: screen.queue.status === PublishingListStatus.Empty
                text: "Пока нет задач в очереди."
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyLargeSize
            }
            Repeater {
                model: screen.queue.status === PublishingListStatus.List ? screen.queue.jobs : null
                delegate: Rectangle {
                    id: card
                    required property string jobKey
                    required property string statusLine
                    required property string targetsLine
                    required property string createdLine
                    required property string errorLine
                    required property int kind
                    objectName: "socialJob_" + card.jobKey
                    Layout.fillWidth: true
                    implicitHeight: lines.implicitHeight + 24
                    radius: 10
                    color: Theme.cardBackground
                    border.width: 1
                    border.color: Theme.divider

                    // The job's state as a stripe: queued, processing, done, failed, unknown.
                    Rectangle {
                        objectName: "socialJobAccent"
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.margins: 1
                        width: 5
                        radius: 2
                        color: card.kind === SocialJobKind.Done ? Theme.callAccent
                             : card.kind === SocialJobKind.Failed ? Theme.error
                             : card.kind === SocialJobKind.Processing ? Theme.textBody
                             : card.kind === SocialJobKind.Queued ? Theme.outline
                             : Theme.textMuted
                    }
                    Column {
                        id: lines
                        x: 16
                        y: 12
                        width: card.width - 28
                        spacing: 2
                        Text {
                            objectName: "socialJobStatus"
                            width: parent.width
                            text: card.statusLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textTitle
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "socialJobTargets"
                            width: parent.width
                            text: card.targetsLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                        }
                        Text {
                            objectName: "socialJobCreated"
                            width: parent.width
                            text: card.createdLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textMuted
                            font.pixelSize: Theme.bodySmallSize
                        }
                        Text {
                            objectName: "socialJobError"
                            width: parent.width
                            visible: card.errorLine !== ""
                            text: card.errorLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.error
                        }
                    }
                }
            }
        }
    }
}
