import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Profile

// The cabinet's card of application data: how many of the key fields are filled, one marked line
// per datum, and the button to the profile form. Shown only while the cabinet profile is loaded.
VCard {
    id: card
    objectName: "applicationProfileStatusCard"

    property ApplicationProfileStatusCardState cardState: ApplicationProfileStatusCardState {}

    visible: cardState.shown
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    Connections {
        target: card.cardState
        function onNavigate(location) { AppNavigation.router.pushFromQml(location) }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: "Данные для заявок"
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: Theme.titleSize
            font.weight: Theme.titleWeight
        }
        Text {
            Layout.fillWidth: true
            text: "Заполните один раз — при подаче заявки на мероприятие поля подставятся автоматически."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
        Rectangle {
            objectName: "applicationProfileProgress"
            Layout.fillWidth: true
            implicitHeight: 6
            radius: 3
            color: Theme.divider
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, card.cardState.progress))
                height: parent.height
                radius: 3
                color: Theme.primary
            }
        }
        Text {
            objectName: "applicationProfileSummary"
            Layout.fillWidth: true
            text: card.cardState.summary
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyMediumSize
            font.weight: Font.DemiBold
        }
        Repeater {
            model: card.cardState.rows
            delegate: RowLayout {
                id: line
                required property var modelData
                required property int index
                objectName: "applicationProfileRow_" + index
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    objectName: "applicationProfileRowMark"
                    readonly property bool filled: line.modelData.set
                    implicitWidth: 16
                    implicitHeight: 16
                    radius: 8
                    color: line.modelData.set ? Theme.primary : "transparent"
                    border.width: 2
                    border.color: line.modelData.set ? Theme.primary : Theme.error
                    opacity: line.modelData.set ? 1 : 0.85
                    VIcon {
                        anchors.centerIn: parent
                        visible: line.modelData.set
                        name: "check"
                        size: 12
                        color: Theme.onPrimary
                    }
                }
                Text {
                    objectName: "applicationProfileRowText"
                    Layout.fillWidth: true
                    text: line.modelData.label + ": " + line.modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
            }
        }
        VFilledButton {
            objectName: "applicationProfileEditButton"
            Layout.topMargin: 4
            iconName: "edit"
            text: card.cardState.actionText
            onClicked: card.cardState.edit()
        }
    }
}
