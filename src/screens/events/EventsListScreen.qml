pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Publishing
import Verta.Screens.Events

// The event catalogue (route "/events"): the publish button for authors, the offline banner, the
// segment chips, "Моё избранное" for signed-in members, and the event cards; pull to refresh.
Rectangle {
    id: screen
    objectName: "eventsListScreen"

    property RouterPage routePage
    property EventsListScreenState listState: EventsListScreenState {}
    readonly property bool showList: screen.listState.status === EventsListScreenState.Status.List
    readonly property bool showSegments: screen.showList
                                         || screen.listState.status === EventsListScreenState.Status.SegmentEmpty

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.listState
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
    }

    VAppBar {
        id: appBar
        scrollBody: cardList
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Каталог событий"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    PublishingModuleActionBar {
        id: publishBar
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        label: "Опубликовать мероприятие"
        kind: "event"
    }

    Column {
        id: header
        anchors.top: publishBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
        topPadding: 8

        VCard {
            objectName: "eventsOfflineBanner"
            x: 16
            width: parent.width - 32
            visible: screen.showList && screen.listState.offlineBanner !== ""
            height: visible ? offlineRow.implicitHeight + 16 : 0

            RowLayout {
                id: offlineRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 8
                Text {
                    objectName: "eventsOfflineText"
                    Layout.fillWidth: true
                    text: screen.listState.offlineBanner
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
                VTextButton {
                    objectName: "eventsOfflineRetry"
                    text: "Повторить"
                    onClicked: screen.listState.retry()
                }
            }
        }

        Flickable {
            id: segments
            objectName: "eventsSegmentBar"
            width: parent.width
            visible: screen.showSegments
            height: visible ? segmentRow.implicitHeight : 0
            contentWidth: segmentRow.implicitWidth + 32
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: segmentRow
                x: 16
                spacing: 8
                Repeater {
                    model: ["Все", "Ожидаемые", "Сезон (прошло)", "Архив"]
                    delegate: VChip {
                        id: segmentChip
                        required property string modelData
                        required property int index
                        objectName: "eventsSegment_" + segmentChip.index
                        checkable: false
                        checked: screen.listState.segment === segmentChip.index
                        text: segmentChip.modelData
                        onClicked: screen.listState.chooseSegment(segmentChip.index)
                    }
                }
            }
        }

        VChip {
            objectName: "eventsFavoritesChip"
            x: 16
            visible: screen.showList && screen.listState.signedIn
            checkable: false
            checked: screen.listState.favoritesOnly
            text: "Моё избранное"
            onClicked: screen.listState.setFavoritesOnly(!screen.listState.favoritesOnly)
        }
    }

    Item {
        id: bodyArea
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "eventsListProgress"
            anchors.centerIn: parent
            visible: screen.listState.status === EventsListScreenState.Status.Loading
        }

        EventsErrorView {
            anchors.fill: parent
            visible: screen.listState.status === EventsListScreenState.Status.Error
            message: screen.listState.errorMessage
            configured: screen.listState.errorConfigured
            onRetry: screen.listState.retry()
        }

        Column {
            objectName: "eventsCatalogEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12
            visible: screen.listState.status === EventsListScreenState.Status.CatalogEmpty
            VIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 64
                name: "event_busy"
                color: Theme.textMuted
            }
            Text {
                objectName: "eventsEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: screen.listState.emptyTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Text {
                objectName: "eventsEmptyText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: screen.listState.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodyLargeSize
            }
        }

        Text {
            objectName: "eventsSegmentEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: screen.listState.status === EventsListScreenState.Status.SegmentEmpty
            text: "В этом разделе пока нет мероприятий. Выберите другой фильтр."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }

        VLiveListView {
            id: cardList
            objectName: "eventsCardList"
            anchors.fill: parent
            visible: screen.showList
            clip: true
            spacing: 8
            bottomMargin: 16
            boundsBehavior: Flickable.DragOverBounds
            model: screen.listState.cards
            delegate: EventCard {
                id: eventCard
                x: 16
                width: cardList.width - 32
                signedIn: screen.listState.signedIn
                onClicked: AppNavigation.router.pushFromQml(screen.listState.detailPath(eventCard.eventId))
                onStarToggled: screen.listState.toggleFavorite(eventCard.eventId)
            }
        }

        VPullToRefresh {
            target: cardList
            refreshing: screen.listState.refreshing
            onRefresh: screen.listState.refresh()
        }
    }
}
