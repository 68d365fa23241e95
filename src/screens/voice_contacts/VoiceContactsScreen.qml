pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls
import Verta.Screens.VoiceContacts

// The member list ("/voice/contacts"): the search field, the members found and, per member, a
// direct chat, a video call and a voice call; the app bar's action opens the call settings.
Rectangle {
    id: screen
    objectName: "voiceContactsScreen"

    property RouterPage routePage
    property VoiceContactsScreenState contacts: VoiceContactsScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Shortcut {
        sequence: "Ctrl+F"
        onActivated: searchField.input.forceActiveFocus()
    }

    VAppBar {
        id: appBar
        scrollBody: results
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.contactsTitle
        titleObjectName: "voiceContactsTitle"
        backVisible: true
        backObjectName: "voiceContactsBack"
        onBackClicked: AppNavigation.back(screen.routePage)

        VIconButton {
            objectName: "voiceContactsSettings"
            iconName: "settings"
            iconColor: Theme.appBarForeground
            toolTipText: "Настройки звонков"
            onClicked: settingsSheet.show()
        }
    }

    VoiceUserSearchField {
        id: searchField
        objectName: "voiceContactsSearch"
        anchors.top: appBar.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 720)
        search: screen.contacts.search
    }

    VoiceUserSearchResults {
        id: results
        anchors.top: searchField.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        search: screen.contacts.search
        delegate: VoiceContactTile {
            id: tile
            required userId
            required title
            required callable
            required property int index

            objectName: "voiceContactRow_" + tile.index
            width: ListView.view ? ListView.view.width : 0
            beingCalled: screen.contacts.callingUserId !== "" && screen.contacts.callingUserId === tile.userId
            onChatRequested: screen.contacts.openDirectChat(tile.userId, tile.title)
            onCallRequested: (video) => screen.contacts.startCall(tile.userId, tile.title, video)
        }
    }

    VoiceCallSettingsSheet {
        id: settingsSheet
    }
}
