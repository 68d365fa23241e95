pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Theme
import Verta.Controls
import Verta.Applications

// The participants strip of an event: up to 12 participants of the public list, each a round
// picture (or a person mark) with the name under it. Nothing when the list is empty or fails.
ColumnLayout {
    id: podium
    objectName: "eventWinnersPodium"

    property string eventId
    property bool active: true
    property EventParticipantsState participants: EventParticipantsState {
        eventId: podium.eventId
        strip: true
    }

    visible: podium.active && podium.participants.available
             && (podium.participants.loading || podium.participants.participants.length > 0)
    spacing: 8

    Text {
        Layout.fillWidth: true
        text: "Галерея участников"
        textFormat: Text.PlainText
        color: Theme.textTitle
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
    }
    VSpinner {
        visible: podium.participants.loading
    }
    FontMetrics {
        id: nameMetrics
        font.pixelSize: Theme.bodySmallSize
    }
    ListView {
        objectName: "winnersStrip"
        Layout.fillWidth: true
        // The picture, and two lines of the name under it.
        Layout.preferredHeight: 72 + 4 + 2 * nameMetrics.height + 4
        visible: !podium.participants.loading
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: podium.participants.participants
        delegate: Column {
            id: person
            required property var modelData
            width: 88
            spacing: 4
            ParticipantAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                diameter: 72
                source: person.modelData.pictureUrl
                iconName: "person"
            }
            Text {
                objectName: "winnerName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: person.modelData.name
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.textBody
                font.pixelSize: Theme.bodySmallSize
            }
        }
    }
}
