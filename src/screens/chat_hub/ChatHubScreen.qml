pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.ChatHub

// The messenger's hub ("/chat"): the pending meeting invitations and the ringing call with
// "Принять" and "Отклонить", the service buttons (direct chats, calls, meeting rooms), the general
// chat and the member's channels; "Личный чат" and "Группа" start a direct chat or a group. The
// list reloads when pulled down; the app bar's action opens the Lirrel settings.
Rectangle {
    id: screen
    objectName: "chatHubScreen"

    property RouterPage routePage
    property ChatHubScreenState hub: ChatHubScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.hub
        function onPeerPickerRequested() { peerPicker.pick() }
        function onMemberPickerRequested(title: string) {
            memberPicker.title = title
            memberPicker.pick()
        }
        function onDirectChatsRequested() { directChatsSheet.show() }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.homeTileChat
        titleObjectName: "chatHubTitle"
        backVisible: true
        backObjectName: "chatHubBack"
        onBackClicked: AppNavigation.back(screen.routePage)

        VIconButton {
            objectName: "chatHubSettings"
            iconName: "settings"
            iconColor: Theme.appBarForeground
            toolTipText: L10n.chatHubSettings
            onClicked: lirrelSheet.show()
        }
    }

    // One scrolling page: the notices, the service buttons and the general chat above the
    // member's chats, and the channel area's other states below them. (A list's header and
    // footer would be components made outside this document's context, which this Qt refuses
    // for bound components.)
    Flickable {
        id: list
        objectName: "chatHubList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        contentWidth: width
        contentHeight: page.height

        Column {
            id: page
            width: list.width

            Column {
                id: topBlock
                width: list.width
                topPadding: 8
                spacing: 0

                // The notifications block: the invitations, then the ringing call.
                Column {
                    objectName: "chatHubNotices"
                    visible: screen.hub.showNotices
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    bottomPadding: 8
                    spacing: 8

                    Text {
                        objectName: "chatHubNoticesHeading"
                        text: L10n.chatHubNotices
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    // Only the cards in sight are made; past three the list scrolls on its own.
                    ListView {
                        id: invites
                        objectName: "chatHubInvites"
                        width: topBlock.width - 32
                        height: Math.min(invites.contentHeight, 3 * 72 + 2 * invites.spacing)
                        visible: invites.count > 0
                        clip: true
                        spacing: 8
                        boundsBehavior: Flickable.StopAtBounds
                        model: screen.hub.invites
                        delegate: ChatHubNoticeCard {
                            id: invite
                            required property string bookingId
                            required property string roomTitle
                            required property int index
                            objectName: "chatHubInvite_" + invite.index
                            width: invites.width
                            iconName: "meeting_room"
                            title: invite.roomTitle
                            subtitle: L10n.chatHubInviteSubtitle
                            chevron: true
                            onClicked: screen.hub.openInvite(invite.bookingId)
                        }
                    }
                    ChatHubNoticeCard {
                        objectName: "chatHubRingingCall"
                        visible: screen.hub.ringingCallId !== ""
                        width: topBlock.width - 32
                        iconName: "call"
                        title: L10n.chatHubIncomingCall
                        subtitle: L10n.chatHubIncomingCallSubtitle
                        onClicked: screen.hub.presentRingingCall()
                    }
                    Row {
                        visible: screen.hub.ringingCallId !== ""
                        spacing: 8
                        VFilledButton {
                            objectName: "chatHubAcceptCall"
                            width: (topBlock.width - 32 - 8) / 2
                            text: L10n.chatHubAccept
                            enabled: !screen.hub.answering
                            onClicked: screen.hub.acceptRingingCall()
                        }
                        VOutlinedButton {
                            objectName: "chatHubRejectCall"
                            width: (topBlock.width - 32 - 8) / 2
                            text: L10n.chatHubReject
                            enabled: !screen.hub.answering
                            onClicked: screen.hub.rejectRingingCall()
                        }
                    }
                }

                // The service buttons, spread evenly.
                Row {
                    id: services
                    width: parent.width
                    topPadding: 8
                    bottomPadding: 16
                    readonly property real slot: width / 3
                    Item {
                        width: services.slot
                        height: 56
                        ChatHubServiceButton {
                            objectName: "chatHubDirectChats"
                            anchors.centerIn: parent
                            iconName: "person"
                            toolTipText: L10n.chatHubDirectChats
                            onClicked: screen.hub.openDirectChatList()
                        }
                    }
                    Item {
                        width: services.slot
                        height: 56
                        ChatHubServiceButton {
                            objectName: "chatHubCalls"
                            anchors.centerIn: parent
                            iconName: "call"
                            toolTipText: L10n.chatHubCalls
                            badge: screen.hub.ringingCallCount
                            onClicked: screen.hub.openCalls()
                        }
                    }
                    Item {
                        width: services.slot
                        height: 56
                        ChatHubServiceButton {
                            objectName: "chatHubMeetings"
                            anchors.centerIn: parent
                            iconName: "meeting_room"
                            toolTipText: L10n.chatHubMeetings
                            badge: screen.hub.meetingInviteCount
                            onClicked: screen.hub.openMeetings()
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                ChatHubChannelTile {
                    objectName: "chatHubGeneralChat"
                    width: parent.width
                    title: L10n.chatHubGeneralChat
                    subtitle: L10n.chatHubGeneralChatSubtitle
                    deletable: false
                    onClicked: screen.hub.openGeneralChat()
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                Text {
                    objectName: "chatHubMyChats"
                    width: parent.width
                    leftPadding: 16
                    topPadding: 16
                    bottomPadding: 8
                    text: L10n.chatHubMyChats
                    textFormat: Text.PlainText
                    color: Theme.textTitle
                    font.pixelSize: Theme.bodyLargeSize
                    font.weight: Font.DemiBold
                }
            }

            // Laid out whole inside the page; a list view, so that the rows follow the model's
            // inserts and moves in place.
            ListView {
                objectName: "chatHubChannels"
                width: page.width
                height: contentHeight
                interactive: false
                model: screen.hub.channels
                delegate: ChatHubChannelTile {
                    id: tile
                    required property string channelId
                    required title
                    required isDirect
                    required property int index
                    objectName: "chatHubChannel_" + tile.index
                    width: page.width
                    onClicked: screen.hub.openChannel(tile.channelId)
                    onDeleteRequested: screen.hub.confirmDeleteChannel(tile.channelId)
                    onTopicsRequested: screen.hub.openTopics(tile.channelId)
                }
            }

            // The channel area's other states, and room for the floating buttons.
            Column {
                width: list.width
                VSpinner {
                    objectName: "chatHubChannelsSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 36
                    visible: screen.hub.channelArea === ChatHubScreenState.Loading
                }
                Column {
                    visible: screen.hub.channelArea === ChatHubScreenState.Error
                    width: parent.width
                    spacing: 12
                    topPadding: 8
                    Text {
                        objectName: "chatHubChannelsError"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width - 32, 520)
                        text: screen.hub.channelsError
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.textBodyMedium
                        font.pixelSize: Theme.bodyLargeSize
                    }
                    VFilledButton {
                        objectName: "chatHubChannelsRefresh"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: L10n.chatHubRefresh
                        onClicked: screen.hub.refreshChannels()
                    }
                }
                Text {
                    objectName: "chatHubNoChats"
                    visible: screen.hub.channelArea === ChatHubScreenState.Empty
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width - 32, 520)
                    topPadding: 8
                    text: L10n.chatHubNoChats
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodyLargeSize
                }
                Item {
                    width: parent.width
                    height: fabs.height + 32
                }
            }
        }
    }

    VPullToRefresh {
        target: list
        refreshing: screen.hub.pullRefreshing
        onRefresh: screen.hub.pullRefreshChannels()
    }

    Column {
        id: fabs
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8
        ChatHubFab {
            objectName: "chatHubNewDirect"
            anchors.right: parent.right
            text: L10n.chatHubDirect
            iconName: "person"
            onClicked: screen.hub.startDirectChat()
        }
        ChatHubFab {
            objectName: "chatHubNewGroup"
            anchors.right: parent.right
            text: L10n.chatHubGroup
            iconName: "add_comment"
            onClicked: newChatDialog.ask()
        }
    }

    // "Новый чат": the group's name, then its members.
    VDialog {
        id: newChatDialog
        objectName: "chatHubNewChatDialog"
        title: L10n.chatHubNewChatTitle
        acceptText: L10n.chatHubNext
        rejectText: L10n.chatHubCancel

        function ask() {
            nameField.text = ""
            newChatDialog.open()
        }

        onOpened: nameField.input.forceActiveFocus()
        onAccepted: screen.hub.startGroupChat(nameField.text)

        // The dialog's content is the name field, reached by its id.
        contentItem: VTextField { // qmllint disable deferred-property-id
            id: nameField
            objectName: "chatHubNewChatName"
            label: L10n.chatHubNewChatName
            onAccepted: newChatDialog.accept()
        }
    }

    ChatHubMemberPicker {
        id: peerPicker
        objectName: "chatHubPeerPicker"
        onPeerChosen: (userId, label) => screen.hub.openDirectChatWith(userId, label)
    }

    ChatHubMemberPicker {
        id: memberPicker
        objectName: "chatHubMemberPicker"
        property string title: ""
        multiple: true
        onMembersChosen: (ids) => screen.hub.createGroupChat(ids, memberPicker.title)
    }

    // "Личные чаты" with two or more direct chats: a tap closes the sheet, then opens the chat.
    VBottomSheet {
        id: directChatsSheet
        objectName: "chatHubDirectChatsSheet"
        property var chats: []

        function show() {
            directChatsSheet.chats = screen.hub.directChats()
            directChatsSheet.open()
        }

        // The sheet's content names its parts; a Templates popup has no default content to skip.
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 4
            Text {
                objectName: "chatHubDirectChatsTitle"
                width: parent.width
                bottomPadding: 8
                text: L10n.chatHubDirectChats
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Repeater {
                model: directChatsSheet.chats
                VListTile {
                    id: chatRow
                    required property var modelData
                    required property int index
                    objectName: "chatHubDirectChatsRow_" + chatRow.index
                    width: parent ? parent.width : 0
                    title: chatRow.modelData.title
                    onClicked: {
                        const id = chatRow.modelData.channelId
                        directChatsSheet.close()
                        screen.hub.openChannel(id)
                    }
                }
            }
        }
    }

    LirrelSettingsSheet {
        id: lirrelSheet
    }
}
