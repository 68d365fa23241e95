import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls

// One channel of the member's list: a person for a direct chat, a chat bubble for a group, the
// title, "Личный чат" or "Группа" under it and, while `deletable`, the delete button at the end;
// a direct chat's has the topics button before it (the list of its branches).
VListTile {
    id: control

    property bool isDirect: false
    property bool deletable: true

    signal deleteRequested()
    signal topicsRequested()

    subtitle: control.isDirect ? L10n.chatHubDirect : L10n.chatHubGroup
    // A long title is cut after its second line, so that the row keeps to the list's rhythm.
    maximumLines: 2
    hoverEnabled: false

    leading: Component {
        VIcon {
            id: icon
            // The tile, reached from the leading component (a Loader in Qt 6.4 cannot load a
            // bound one).
            readonly property ChatHubChannelTile tile: control // qmllint disable unqualified
            size: 28
            name: icon.tile.isDirect ? "person" : "forum"
            color: Theme.textMuted
        }
    }
    trailing: control.deletable ? (control.isDirect ? directComponent : deleteComponent) : null

    Component {
        id: deleteComponent
        VoiceIconButton {
            id: deleteButton
            readonly property ChatHubChannelTile tile: control // qmllint disable unqualified
            objectName: deleteButton.tile.objectName + "Delete"
            iconName: "delete"
            toolTipText: L10n.chatHubDeleteChat
            onClicked: deleteButton.tile.deleteRequested()
        }
    }
    Component {
        id: directComponent
        Row {
            id: directButtons
            readonly property ChatHubChannelTile tile: control // qmllint disable unqualified
            VoiceIconButton {
                objectName: directButtons.tile.objectName + "Topics"
                iconName: "topic"
                toolTipText: L10n.chatTopics
                onClicked: directButtons.tile.topicsRequested()
            }
            VoiceIconButton {
                objectName: directButtons.tile.objectName + "Delete"
                iconName: "delete"
                toolTipText: L10n.chatHubDeleteChat
                onClicked: directButtons.tile.deleteRequested()
            }
        }
    }
}
