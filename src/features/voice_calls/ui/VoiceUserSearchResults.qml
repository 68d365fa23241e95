import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls

// The result area of a member search: the progress indicator while it searches, the error text
// centred, the empty text, or the list with `delegate` per row.
Item {
    id: area

    property VoiceUserSearchState search
    property Component delegate
    readonly property int status: area.search ? area.search.status : VoiceUserSearchState.Loading

    VSpinner {
        objectName: "voiceUserSearchSpinner"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: area.status === VoiceUserSearchState.Loading
    }
    Text {
        objectName: "voiceUserSearchError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        visible: area.status === VoiceUserSearchState.Error
        text: area.search ? area.search.errorText : ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.error
        font.pixelSize: Theme.bodyLargeSize
    }
    Text {
        objectName: "voiceUserSearchEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        visible: area.status === VoiceUserSearchState.Empty
        text: L10n.contactsEmpty
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.pixelSize: Theme.bodyLargeSize
    }
    ListView {
        objectName: "voiceUserSearchList"
        anchors.fill: parent
        visible: area.status === VoiceUserSearchState.List
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: area.search ? area.search.rows : null
        delegate: area.delegate
    }
}
