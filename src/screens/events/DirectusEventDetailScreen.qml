pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Applications
import Verta.Screens.Events

// One event (route "/events/<id>"): logo, title, status and dates, place, the application entry,
// the "Действия" card, the registration facts, the gallery (full-screen on a click), the news of
// the event, the participants strip and list, and the description.
Rectangle {
    id: screen
    objectName: "eventDetailScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property EventDetailScreenState detail: EventDetailScreenState {
        eventId: screen.routeArguments.eventId !== undefined ? String(screen.routeArguments.eventId) : ""
    }
    readonly property bool shown: screen.detail.status === EventDetailScreenState.Status.Shown

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.detail
        function onNavigate(location) { AppNavigation.router.pushFromQml(location) }
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
    }

    VAppBar {
        id: appBar
        scrollBody: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Событие"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        anchors.centerIn: body
        visible: screen.detail.status === EventDetailScreenState.Status.Loading
    }
    VErrorView {
        objectName: "eventDetailError"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.detail.status === EventDetailScreenState.Status.Error
        message: screen.detail.errorText
        onRetry: screen.detail.retry()
    }
    Column {
        objectName: "eventDetailMissing"
        anchors.centerIn: body
        spacing: 16
        visible: screen.detail.status === EventDetailScreenState.Status.Missing
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Событие не найдено."
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }
        VOutlinedButton {
            objectName: "eventDetailBack"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Назад"
            onClicked: AppNavigation.back(screen.routePage)
        }
    }

    Flickable {
        id: body
        objectName: "eventDetailBody"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        visible: screen.shown

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(body.width - 32, 820)
            spacing: 12

            Rectangle {
                objectName: "eventDetailLogo"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                visible: screen.detail.logoUrl !== "" && !logo.failed
                radius: Theme.cardRadius
                color: Theme.cardBackground
                VNetworkImage {
                    id: logo
                    anchors.fill: parent
                    anchors.margins: 8
                    fillMode: Image.PreserveAspectFit
                    source: screen.detail.logoUrl
                }
                VSpinner {
                    anchors.centerIn: parent
                    visible: logo.loading
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                VIcon {
                    objectName: "eventDetailFeaturedStar"
                    visible: screen.detail.featured
                    name: "star"
                    color: "#FFB300"
                    size: 26
                    Accessible.name: "Избранное"
                }
                Text {
                    objectName: "eventDetailTitle"
                    Layout.fillWidth: true
                    text: screen.detail.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textTitle
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                EventStatusChip {
                    objectName: "eventDetailStatus"
                    text: screen.detail.statusLabel
                }
                Text {
                    objectName: "eventDetailDates"
                    text: screen.detail.dateLine
                    textFormat: Text.PlainText
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
            }

            Text {
                objectName: "eventDetailLocation"
                Layout.fillWidth: true
                visible: screen.detail.location !== ""
                text: screen.detail.location
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }

            VFilledButton {
                objectName: "eventDetailApply"
                visible: screen.detail.applicationsShown
                text: "Подать заявку на участие"
                onClicked: screen.detail.openApplication()
            }

            VCard {
                objectName: "eventDetailActions"
                Layout.fillWidth: true
                implicitHeight: actions.implicitHeight + 16
                Column {
                    id: actions
                    x: 0
                    y: 8
                    width: parent.width
                    Text {
                        x: 16
                        text: "Действия"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.titleSize
                        font.weight: Theme.titleWeight
                    }
                    VListTile {
                        objectName: "eventActionMap"
                        width: parent.width
                        visible: screen.detail.location !== ""
                        title: "Открыть на карте"
                        onClicked: screen.detail.openMap()
                    }
                    VListTile {
                        objectName: "eventActionEdit"
                        width: parent.width
                        visible: screen.detail.canManage
                        title: "Править"
                        onClicked: screen.detail.edit()
                    }
                    VListTile {
                        objectName: "eventActionApply"
                        width: parent.width
                        visible: screen.detail.applicationsShown
                        title: "Подать заявку на участие"
                        onClicked: screen.detail.openApplication()
                    }
                    VListTile {
                        objectName: "eventActionAsk"
                        width: parent.width
                        title: "Задать вопрос организатору"
                        onClicked: screen.detail.askOrganizer()
                    }
                }
            }

            Text {
                objectName: "eventDetailRegistration"
                Layout.fillWidth: true
                visible: screen.detail.registrationLine !== ""
                text: screen.detail.registrationLine
                textFormat: Text.PlainText
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
            Text {
                objectName: "eventDetailDeadline"
                Layout.fillWidth: true
                visible: screen.detail.deadlineLine !== ""
                text: screen.detail.deadlineLine
                textFormat: Text.PlainText
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }

            Text {
                objectName: "eventDetailGalleryHeading"
                visible: screen.detail.galleryUrls.length > 0
                text: "Фотогалерея"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            ListView {
                id: gallery
                objectName: "eventDetailGallery"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                visible: screen.detail.galleryUrls.length > 0
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: screen.detail.galleryUrls
                delegate: Item {
                    id: picture
                    required property string modelData
                    required property int index
                    objectName: "eventGalleryImage_" + picture.index
                    width: 160
                    height: 120
                    VNetworkImage {
                        id: galleryImage
                        anchors.fill: parent
                        radius: 8
                        fillMode: Image.PreserveAspectCrop
                        source: picture.modelData
                        visible: !galleryImage.failed
                    }
                    VSpinner {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        visible: galleryImage.loading
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: viewer.openAt(picture.index)
                    }
                }
            }

            Text {
                objectName: "eventDetailNewsHeading"
                visible: screen.detail.relatedNews.length > 0
                text: "Новости мероприятия"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Column {
                id: newsColumn
                Layout.fillWidth: true
                Repeater {
                    model: screen.detail.relatedNews
                    delegate: VListTile {
                        id: newsRow
                        required property var modelData
                        required property int index
                        objectName: "eventNews_" + newsRow.index
                        width: newsColumn.width
                        rightPadding: 40
                        title: newsRow.modelData.title
                        subtitle: newsRow.modelData.excerpt
                        maximumLines: 2
                        onClicked: screen.detail.openNews(newsRow.modelData.newsId)
                        VIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            color: Theme.textMuted
                            size: 22
                        }
                    }
                }
            }

            EventWinnersPodium {
                Layout.fillWidth: true
                eventId: screen.shown && screen.detail.applicationsShown ? screen.detail.eventId : ""
                active: screen.detail.applicationsShown
            }
            EventApplicationParticipantsPreview {
                Layout.fillWidth: true
                eventId: screen.shown && screen.detail.applicationsShown ? screen.detail.eventId : ""
                active: screen.detail.applicationsShown
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.divider
            }
            TextEdit {
                objectName: "eventDetailDescription"
                Layout.fillWidth: true
                text: screen.detail.description
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: Theme.textBody
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                font.pixelSize: Theme.bodyLargeSize
            }
            Text {
                objectName: "eventDetailSignInNote"
                Layout.fillWidth: true
                visible: screen.detail.applicationsShown && !screen.detail.signedIn
                text: "Для заявки на портал VERTA войдите в приложение."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
        }
    }

    EventGalleryViewer {
        id: viewer
        anchors.fill: parent
        urls: screen.detail.galleryUrls
    }
}
