import QtQuick
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls

// One member of the member list: the name, "Недоступен для звонка" under it when the member may
// not be called, and the chat, video-call and call buttons. The call buttons are off while the
// member may not be called or is being called; the call button then shows progress instead.
VListTile {
    id: control

    property string userId
    property bool callable: false
    property bool beingCalled: false
    readonly property bool callsEnabled: control.callable && !control.beingCalled

    signal chatRequested()
    signal callRequested(bool video)

    subtitle: control.callable ? "" : L10n.contactsNotCallable
    hoverEnabled: false

    trailing: Component {
        Row {
            id: buttons
            // The tile, reached from the trailing component (a Loader in Qt 6.4 cannot load a
            // bound one).
            readonly property VoiceContactTile tile: control // qmllint disable unqualified
            spacing: 4
            VoiceIconButton {
                objectName: buttons.tile.objectName + "Chat"
                iconName: "chat"
                toolTipText: "Написать в чат"
                onClicked: buttons.tile.chatRequested()
            }
            VoiceIconButton {
                objectName: buttons.tile.objectName + "Video"
                iconName: "videocam"
                toolTipText: L10n.callVideo
                enabled: buttons.tile.callsEnabled
                onClicked: buttons.tile.callRequested(true)
            }
            VoiceIconButton {
                objectName: buttons.tile.objectName + "Call"
                filled: true
                busy: buttons.tile.beingCalled
                iconName: "call"
                toolTipText: buttons.tile.callable ? L10n.callAction : L10n.contactsNotCallable
                enabled: buttons.tile.callsEnabled
                onClicked: buttons.tile.callRequested(false)
            }
        }
    }
}
