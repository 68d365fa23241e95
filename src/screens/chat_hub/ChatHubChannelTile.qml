import QtQuick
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
    hoverEnabled: false

    leading: Component {
        Image {
            id: icon
            // The tile, reached from the leading component (a Loader in Qt 6.4 cannot load a
            // bound one).
            readonly property ChatHubChannelTile tile: control // qmllint disable unqualified
            width: 28
            height: 28
            sourceSize.width: 56
            sourceSize.height: 56
            source: icon.tile.isDirect ? "qrc:/Verta/ChatHub/icons/person.svg"
                                  : "qrc:/Verta/ChatHub/icons/forum.svg"
        }
    }
    trailing: control.deletable ? (control.isDirect ? directComponent : deleteComponent) : null

    Component {
        id: deleteComponent
        VoiceIconButton {
            id: deleteButton
            readonly property ChatHubChannelTile tile: control // qmllint disable unqualified
            objectName: deleteButton.tile.objectName + "Delete"
            iconSource: "qrc:/Verta/ChatHub/icons/delete.svg"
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
                iconSource: "qrc:/Verta/ChatHub/icons/topics.svg"
                toolTipText: L10n.chatTopics
                onClicked: directButtons.tile.topicsRequested()
            }
            VoiceIconButton {
                objectName: directButtons.tile.objectName + "Delete"
                iconSource: "qrc:/Verta/ChatHub/icons/delete.svg"
                toolTipText: L10n.chatHubDeleteChat
                onClicked: directButtons.tile.deleteRequested()
            }
        }
    }
}
