import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.News
import Verta.Screens.News
import Verta.Publishing

// The news feed (route "/news"): the publish button for authors, the filter chips, and the body:
// a progress indicator, the error view, an empty note or the cards with the reminder and offline
// banners. The body follows the feed's store; a list without the content server's address is
// shown as an error.
Rectangle {
    id: screen
    objectName: "newsListScreen"

    property RouterPage routePage
    property NewsListScreenState listState: NewsListScreenState {}
    readonly property NewsFeed feed: screen.listState.feed
    readonly property bool feedReady: screen.feed.status === NewsFeed.Status.Ready
    readonly property bool showError: screen.feed.status === NewsFeed.Status.Error
                                      || (screen.feedReady && !screen.listState.configured)
    readonly property bool showList: screen.feedReady && screen.listState.configured && screen.feed.cards.count > 0

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.listState
        function onNavigate(location) { AppNavigation.router.pushFromQml(location) }
    }

    VAppBar {
        id: appBar
        scrollBody: bodyArea
        objectName: "newsListAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Новости"
        // Back to the page the feed was opened from; the home screen when the feed is the only page.
        backVisible: true
        onBackClicked: {
            if (!(screen.routePage && screen.routePage.close(undefined)))
                AppNavigation.router.go("/home")
        }
    }

    PublishingModuleActionBar {
        id: publishBar
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        label: "Опубликовать новость"
        kind: "news"
    }

    Flickable {
        id: chips
        objectName: "newsFilterChips"
        anchors.top: publishBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: chipRow.implicitHeight + 16
        contentWidth: chipRow.implicitWidth + 32
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chipRow
            x: 16
            y: 8
            spacing: 8

            VChip {
                objectName: "newsChipAll"
                checkable: false
                checked: screen.listState.allSelected
                text: "Все"
                onClicked: screen.listState.chooseAll()
            }
            VChip {
                objectName: "newsChipFeatured"
                checkable: false
                checked: screen.listState.featuredSelected
                text: "Избранное"
                onClicked: screen.listState.setFeaturedOnly(!screen.listState.featuredSelected)
            }
            VChip {
                objectName: "newsChipEvent"
                checkable: false
                checked: screen.listState.eventSelected
                text: screen.listState.eventChipLabel
                onClicked: eventSheet.open()
            }
            VChip {
                objectName: "newsChipAuthor"
                checkable: false
                checked: screen.listState.authorSelected
                text: screen.listState.authorChipLabel
                onClicked: authorSheet.open()
            }
        }
    }

    Item {
        id: bodyArea
        anchors.top: chips.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "newsListProgress"
            anchors.centerIn: parent
            visible: screen.feed.status === NewsFeed.Status.Loading
        }

        NewsErrorView {
            anchors.fill: parent
            visible: screen.showError
            message: screen.feed.status === NewsFeed.Status.Error ? screen.feed.errorMessage
                                                                   : screen.listState.missingConfigurationMessage
            configured: screen.feed.status === NewsFeed.Status.Error && screen.listState.configured
            onRetry: screen.listState.retry()
        }

        Text {
            objectName: "newsListEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: screen.feedReady && screen.listState.configured && screen.feed.cards.count === 0
            text: screen.listState.emptyText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }

        // The list body is made anew whenever the list is shown again: its reminder state with it.
        Loader {
            id: listBodyLoader
            anchors.fill: parent
            active: screen.showList
            sourceComponent: listBody
        }
    }

    // The body reaches the screen's ids from an unbound component: a Loader in Qt 6.4 cannot load
    // a bound one (pragma ComponentBehavior: Bound), and qmllint cannot see these ids from here.
    // qmllint disable unqualified
    Component {
        id: listBody

        Item {
            id: body
            objectName: "newsListBody"

            // The banner compares the unfiltered feed only: choosing a filter raises no banner.
            NewsReminderBannerState {
                id: reminder
                objectName: "newsReminderState"
                feedIds: screen.feed.unfilteredIds
            }

            // The banner check runs after the body's first frame.
            Connections {
                id: firstFrame
                target: body.Window.window
                enabled: body.Window.window !== null
                function onFrameSwapped() {
                    firstFrame.enabled = false
                    reminder.bodyShown()
                }
            }

            Column {
                id: banners
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                topPadding: visibleChildren.length > 0 ? 4 : 0
                bottomPadding: visibleChildren.length > 0 ? 8 : 0

                VCard {
                    objectName: "newsReminderBanner"
                    width: parent.width
                    visible: reminder.bannerShown
                    height: reminderRow.implicitHeight + 16
                    border.color: Theme.primary

                    RowLayout {
                        id: reminderRow
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 4
                        spacing: 8
                        Text {
                            objectName: "newsReminderText"
                            Layout.fillWidth: true
                            text: "В опубликованной ленте появились новые материалы с момента последнего просмотра."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyMediumSize
                        }
                        VTextButton {
                            objectName: "newsReminderAck"
                            text: "Понятно"
                            onClicked: reminder.acknowledge()
                        }
                    }
                }

                VCard {
                    objectName: "newsOfflineBanner"
                    width: parent.width
                    visible: screen.listState.offline
                    height: offlineRow.implicitHeight + 16

                    RowLayout {
                        id: offlineRow
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 4
                        spacing: 8
                        Text {
                            objectName: "newsOfflineText"
                            Layout.fillWidth: true
                            text: "Нет сети: показана сохранённая лента; к выбранным фильтрам применены те же правила, что и онлайн."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyMediumSize
                        }
                        VTextButton {
                            objectName: "newsOfflineRetry"
                            text: "Повторить"
                            onClicked: screen.listState.retry()
                        }
                    }
                }
            }

            // Fresh rows arriving over a scrolled feed leave the cards in view where they are.
            VLiveListView {
                id: cardList
                objectName: "newsCardList"
                anchors.top: banners.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                spacing: 12
                topMargin: 4
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                model: screen.feed.cards
                delegate: NewsCard {
                    x: 16
                    width: cardList.width - 32
                    onClicked: screen.listState.openItem(newsId)
                }
            }
        }
    }

    // qmllint enable unqualified

    VBottomSheet {
        id: eventSheet
        objectName: "newsEventSheet"

        // The sheet's content names its column; a Templates popup has no default content to skip.
        contentItem: Flickable { // qmllint disable deferred-property-id
            implicitHeight: eventColumn.implicitHeight
            contentHeight: eventColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: eventColumn
                width: parent.width
                Repeater {
                    model: eventSheet.opened || eventSheet.visible ? screen.listState.eventOptions : []
                    VListTile {
                        required property var modelData
                        required property int index
                        objectName: "newsEventOption_" + index
                        width: parent ? parent.width : 0
                        title: modelData.label
                        onClicked: {
                            const value = modelData.value
                            eventSheet.close()
                            screen.listState.chooseEvent(value)
                        }
                    }
                }
            }
        }
    }

    VBottomSheet {
        id: authorSheet
        objectName: "newsAuthorSheet"

        // The sheet's content names its column; a Templates popup has no default content to skip.
        contentItem: Flickable { // qmllint disable deferred-property-id
            implicitHeight: authorColumn.implicitHeight
            contentHeight: authorColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: authorColumn
                width: parent.width
                Repeater {
                    model: authorSheet.opened || authorSheet.visible ? screen.listState.authorOptions : []
                    VListTile {
                        required property var modelData
                        required property int index
                        objectName: "newsAuthorOption_" + index
                        width: parent ? parent.width : 0
                        title: modelData.label
                        onClicked: {
                            const value = modelData.value
                            authorSheet.close()
                            screen.listState.chooseAuthor(value)
                        }
                    }
                }
            }
        }
    }
}
