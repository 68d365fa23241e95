pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Cabinet

// The member's portal registrations (route "/my-registrations"): newest first with their
// status chips, the card of those waiting for review with a refresh, or the empty state with
// the ways to the catalogue and to an electronic application.
Rectangle {
    id: screen
    objectName: "myRegistrationsScreen"

    property RouterPage routePage
    property MyRegistrationsScreenState listState: MyRegistrationsScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    // The status colour at 20 % opacity: pending orange, approved green, rejected red, else grey.
    function statusTint(tone) {
        switch (tone) {
        case 1: return Qt.rgba(0.94, 0.42, 0.0, 0.2)
        case 2: return Qt.rgba(0.18, 0.49, 0.2, 0.2)
        case 3: return Qt.rgba(0.78, 0.16, 0.16, 0.2)
        default: return Qt.rgba(0.46, 0.46, 0.46, 0.2)
        }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Заявки на портал VERTA"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "myRegistrationsProgress"
            anchors.centerIn: parent
            visible: screen.listState.status === MyRegistrationsScreenState.Status.Loading
        }
        Text {
            objectName: "myRegistrationsError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            horizontalAlignment: Text.AlignHCenter
            visible: screen.listState.status === MyRegistrationsScreenState.Status.Error
            text: screen.listState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }

        Flickable {
            objectName: "myRegistrationsEmpty"
            anchors.fill: parent
            visible: screen.listState.status === MyRegistrationsScreenState.Status.Empty
            contentWidth: width
            contentHeight: emptyColumn.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ColumnLayout {
                id: emptyColumn
                width: Math.min(parent.width - 48, 560)
                x: (parent.width - width) / 2
                y: 32
                spacing: 16
                VIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "mail"
                    size: 56
                    color: Theme.textMuted
                }
                Text {
                    objectName: "myRegistrationsEmptyTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Заявок пока нет"
                    textFormat: Text.PlainText
                    color: Theme.textTitle
                    font.pixelSize: Theme.titleSize + 4
                    font.weight: Theme.titleWeight
                }
                Text {
                    objectName: "myRegistrationsEmptyText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Здесь — заявки на доступ к порталам экосистемы (Brakmoor и др.) после мероприятия. Это не электронная заявка на участие в гонке — её подают из карточки события."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
                VFilledButton {
                    objectName: "myRegistrationsToCatalogue"
                    Layout.alignment: Qt.AlignHCenter
                    text: "К каталогу мероприятий"
                    onClicked: AppNavigation.router.pushFromQml("/events")
                }
                VTextButton {
                    objectName: "myRegistrationsToApplication"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Электронная заявка на участие в мероприятии"
                    onClicked: AppNavigation.router.pushFromQml("/applications/pick-event")
                }
            }
        }

        VCard {
            id: pendingCard
            objectName: "myRegistrationsPending"
            visible: screen.listState.status === MyRegistrationsScreenState.Status.List
                     && screen.listState.pendingCount > 0
            anchors.top: parent.top
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: pendingRow.implicitHeight + 24
            RowLayout {
                id: pendingRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12
                VIcon {
                    name: "hourglass_empty"
                    size: 24
                    color: Theme.textBody
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "myRegistrationsPendingCount"
                        width: parent.width
                        text: "Ожидают проверки: " + screen.listState.pendingCount
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Theme.titleWeight
                    }
                    Text {
                        width: parent.width
                        text: "ЛК появится после статуса «approved»."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodyMediumSize
                    }
                }
                VIconButton {
                    objectName: "myRegistrationsRefresh"
                    iconName: "refresh"
                    toolTipText: "Обновить"
                    onClicked: screen.listState.refresh()
                }
            }
        }

        ListView {
            id: list
            objectName: "myRegistrationsList"
            anchors.top: pendingCard.visible ? pendingCard.bottom : parent.top
            anchors.topMargin: pendingCard.visible ? 4 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: screen.listState.status === MyRegistrationsScreenState.Status.List
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: screen.listState.rows
            delegate: Item {
                id: tile
                required property int index
                required property string key
                required property string title
                required property string portalLine
                required property string detailLine
                required property string catalogEventId
                required property string statusValue
                required property int statusTone
                objectName: "registrationTile_" + tile.index
                width: list.width
                implicitHeight: tileRow.implicitHeight + 24

                Rectangle {
                    visible: tile.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                RowLayout {
                    id: tileRow
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 12
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "registrationTitle"
                            width: parent.width
                            text: tile.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyLargeSize
                        }
                        Text {
                            objectName: "registrationPortalLine"
                            width: parent.width
                            text: tile.portalLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textMuted
                            font.pixelSize: Theme.bodyMediumSize
                        }
                        Text {
                            objectName: "registrationDetailLine"
                            width: parent.width
                            text: tile.detailLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textMuted
                            font.pixelSize: Theme.bodyMediumSize
                        }
                        VTextButton {
                            objectName: "registrationToEvent"
                            visible: tile.catalogEventId !== ""
                            text: "К мероприятию в каталоге"
                            onClicked: AppNavigation.router.pushFromQml(screen.listState.eventPath(tile.catalogEventId))
                        }
                    }
                    Rectangle {
                        objectName: "registrationStatus"
                        readonly property string text: tile.statusValue
                        radius: 8
                        color: screen.statusTint(tile.statusTone)
                        implicitWidth: statusText.implicitWidth + 16
                        implicitHeight: statusText.implicitHeight + 8
                        Text {
                            id: statusText
                            anchors.centerIn: parent
                            text: tile.statusValue
                            textFormat: Text.PlainText
                            color: Theme.textBody
                            font.pixelSize: Theme.bodySmallSize
                        }
                    }
                }
            }
        }
    }
}
