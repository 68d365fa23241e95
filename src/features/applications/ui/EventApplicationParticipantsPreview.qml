pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Theme
import Verta.Controls
import Verta.Applications

// The public participant list of an event as a card: heading with a refresh button, a note, then
// the participants (picture or initial, name, group and status). Nothing without the API's address.
VCard {
    id: card
    objectName: "eventParticipantsPreview"

    property string eventId
    property bool active: true
    property EventParticipantsState participants: EventParticipantsState { eventId: card.eventId }

    visible: card.active && card.participants.available
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "Участники (поданные заявки)"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            VIconButton {
                objectName: "participantsRefresh"
                iconName: "refresh"
                iconColor: Theme.primary
                enabled: !card.participants.loading
                toolTipText: "Обновить список"
                onClicked: card.participants.refresh()
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Имя, зачётная группа и статус отображаются после отправки электронной заявки."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
        VSpinner {
            Layout.alignment: Qt.AlignHCenter
            visible: card.participants.loading
        }
        Text {
            objectName: "participantsError"
            Layout.fillWidth: true
            visible: !card.participants.loading && card.participants.errorText !== ""
            text: card.participants.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.bodyMediumSize
        }
        Text {
            objectName: "participantsEmpty"
            Layout.fillWidth: true
            visible: !card.participants.loading && card.participants.errorText === ""
                     && card.participants.participants.length === 0
            text: "Пока нет отправленных заявок на рассмотрении или принятых."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyMediumSize
        }
        Repeater {
            model: card.participants.loading ? [] : card.participants.participants
            delegate: RowLayout {
                id: row
                required property var modelData
                required property int index
                objectName: "participant_" + row.index
                Layout.fillWidth: true
                spacing: 12
                ParticipantAvatar {
                    source: row.modelData.avatarUrl
                    initial: row.modelData.initial
                    backdrop: Theme.cardBackground
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "participantName"
                        width: parent.width
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textBody
                        font.pixelSize: Theme.bodyLargeSize
                    }
                    Text {
                        objectName: "participantSubtitle"
                        width: parent.width
                        visible: text !== ""
                        text: row.modelData.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                }
            }
        }
    }
}
