pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls
import Verta.VoiceContacts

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

    Rectangle {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: 56
        color: Theme.appBarBackground

        VIconButton {
            id: backArrow
            objectName: "voiceContactsBack"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            iconColor: Theme.appBarForeground
            toolTipText: "Назад"
            onClicked: AppNavigation.back(screen.routePage)
        }
        Text {
            objectName: "voiceContactsTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: backArrow.right
            anchors.right: settingsButton.left
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            text: L10n.contactsTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.appBarForeground
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
        }
        VIconButton {
            id: settingsButton
            objectName: "voiceContactsSettings"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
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
