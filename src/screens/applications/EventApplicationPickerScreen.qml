pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Applications

// The event picker of the applications (route "/applications/pick-event"): the events open for
// registration lead to their application form; the closed ones are listed, disabled.
Rectangle {
    id: screen
    objectName: "eventApplicationPickerScreen"

    property RouterPage routePage
    property EventApplicationPickerState picker: EventApplicationPickerState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    VAppBar {
        id: appBar
        scrollBody: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Заявка на участие"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        anchors.centerIn: body
        visible: screen.picker.status === EventApplicationPickerState.Status.Loading
    }
    Text {
        id: centreText
        objectName: "pickerCentreText"
        anchors.centerIn: body
        width: Math.min(body.width - 32, 520)
        horizontalAlignment: Text.AlignHCenter
        visible: screen.picker.status === EventApplicationPickerState.Status.Error
                 || screen.picker.status === EventApplicationPickerState.Status.Empty
        text: screen.picker.status === EventApplicationPickerState.Status.Error ? screen.picker.errorText
                                                                              : "Нет мероприятий в календаре."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }
    VFilledButton {
        objectName: "retryButton"
        anchors.top: centreText.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: centreText.horizontalCenter
        visible: screen.picker.status === EventApplicationPickerState.Status.Error
        text: "Повторить"
        onClicked: screen.picker.reload()
    }

    Flickable {
        id: body
        objectName: "pickerList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        visible: screen.picker.status === EventApplicationPickerState.Status.List

        ColumnLayout {
            id: column
            x: 0
            y: 16
            width: body.width
            spacing: 4

            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: "Сначала выберите мероприятие. Затем откроется форма заявки по зачётам."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
            Text {
                objectName: "pickerOpenHeading"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 12
                visible: screen.picker.openEvents.length > 0
                text: "Регистрация открыта"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Column {
                id: openColumn
                Layout.fillWidth: true
                Repeater {
                    model: screen.picker.openEvents
                    delegate: VListTile {
                        id: openTile
                        required property var modelData
                        objectName: "pickerOpen_" + openTile.modelData.eventId
                        width: openColumn.width
                        rightPadding: 40
                        title: openTile.modelData.title
                        subtitle: openTile.modelData.subtitle
                        onClicked: AppNavigation.router.pushFromQml(screen.picker.applicationPath(openTile.modelData.eventId))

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
            Text {
                objectName: "pickerClosedHeading"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 28
                visible: screen.picker.closedEvents.length > 0
                text: "Регистрация закрыта"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Column {
                id: closedColumn
                Layout.fillWidth: true
                Repeater {
                    model: screen.picker.closedEvents
                    delegate: VListTile {
                        id: closedTile
                        required property var modelData
                        objectName: "pickerClosed_" + closedTile.modelData.eventId
                        width: closedColumn.width
                        enabled: false
                        title: closedTile.modelData.title
                        subtitle: closedTile.modelData.subtitle
                    }
                }
            }
        }
    }
}
