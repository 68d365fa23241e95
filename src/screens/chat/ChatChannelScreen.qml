import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls
import Verta.Screens.Chat

// The conversation of one channel (routes "/chat/channel" for the general chat and
// "/chat/channel/<id>" with the optional "title" and "branch"): the app bar with the title and
// the two call buttons, the messages (spinner while loading, the error view with "Повторить"),
// the recording panel while a voice note is recorded, and the input row (ChatComposerBar);
// photos and PDF documents dropped onto the screen are sent.
Rectangle {
    id: screen
    objectName: "chatChannelScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property ChatChannelScreenState chat: ChatChannelScreenState {
        channelId: screen.routeArguments.channelId !== undefined && screen.routeArguments.channelId !== null
                   ? String(screen.routeArguments.channelId) : ""
        hasTitle: screen.routeArguments.title !== undefined && screen.routeArguments.title !== null
        title: hasTitle ? String(screen.routeArguments.title) : ""
        isBranch: screen.routeArguments.branch === true
        shown: screen.visible
    }
    property ChatMessageDeletions deletions: ChatMessageDeletions { screenState: screen.chat }
    property ChatBranchTodos todos: ChatBranchTodos {
        channelId: screen.chat.isBranch && screen.chat.status === ChatChannelScreenState.Status.Ready
                   ? screen.chat.timeline.conversationId : ""
    }
    // The conversation shows (always, but for a branch's task tab).
    readonly property bool conversationShown: !screen.chat.isBranch || tabs.currentIndex === 0

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.chat
        function onSnackBarRequested(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
        function onCalleeRequested(video) {
            calleePicker.video = video
            calleePicker.pick()
        }
        function onReplaceRequested(location) {
            if (screen.routePage)
                screen.routePage.close(undefined)
            AppNavigation.router.pushFromQml(location)
        }
        function onOpenRequested(location) { AppNavigation.router.pushFromQml(location) }
    }

    Connections {
        target: screen.deletions
        function onSnackBarRequested(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
    }
    Connections {
        target: screen.todos
        function onSnackBarRequested(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
    }

    // Lifts while the conversation, or a branch's task list, is scrolled under it.
    VAppBar {
        id: appBar
        objectName: "chatChannelAppBar"
        scrollBody: screen.conversationShown ? messages : todosPane
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.chat.shownTitle
        titleObjectName: "chatChannelTitle"
        backVisible: true
        backObjectName: "chatChannelBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)

        // A direct chat's branch: the list of the chat's topics.
        VIconButton {
            objectName: "chatTopicsButton"
            visible: screen.chat.directChannelId !== ""
            iconName: "topic"
            iconColor: Theme.appBarForeground
            toolTipText: L10n.chatTopics
            onClicked: screen.chat.openTopics()
        }
        VIconButton {
            objectName: "chatVideoCallButton"
            iconName: "videocam"
            iconColor: Theme.appBarForeground
            toolTipText: L10n.callVideo
            onClicked: screen.chat.startVideoCall()
        }
        VIconButton {
            objectName: "chatVoiceCallButton"
            iconName: "call"
            iconColor: Theme.appBarForeground
            toolTipText: L10n.callAction
            onClicked: screen.chat.startVoiceCall()
        }
    }

    ChatBranchTabBar {
        id: tabs
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: screen.chat.isBranch
        height: visible ? implicitHeight : 0
    }
    ChatBranchTodosPane {
        id: todosPane
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.conversationShown
        todos: screen.todos
    }
    ChatMessageDeleteSheet {
        id: deleteSheet
        onChosen: (messageId, action) => screen.deletions.act(messageId, action)
    }

    Item {
        id: mainArea
        visible: screen.conversationShown
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: recordingPanel.top

        VSpinner {
            objectName: "chatChannelSpinner"
            anchors.centerIn: parent
            width: 40
            height: 40
            visible: screen.chat.status === ChatChannelScreenState.Status.Loading
        }
        VErrorView {
            objectName: "chatChannelError"
            anchors.fill: parent
            visible: screen.chat.status === ChatChannelScreenState.Status.Error
            message: screen.chat.errorMessage
            onRetry: screen.chat.retry()
        }
        ChatDeleteRequestBanner {
            id: banner
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            deletions: screen.deletions
        }
        ChatMessageList {
            id: messages
            anchors.top: banner.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: screen.chat.status === ChatChannelScreenState.Status.Ready
            timeline: screen.chat.timeline
            onMessageActionsRequested: messageId => deleteSheet.offer(messageId, screen.deletions.longPressAction())
        }
        VSpinner {
            objectName: "chatOlderSpinner"
            anchors.top: parent.top
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            visible: messages.visible && screen.chat.timeline.loadingOlder
        }
    }

    ChatRecordingPanel {
        id: recordingPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: inputRow.top
        composer: inputRow.composer
    }

    ChatComposerBar {
        id: inputRow
        visible: screen.conversationShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        chat: screen.chat
    }

    ChatAttachmentDropArea {
        anchors.fill: parent
        composer: inputRow.composer
    }

    // A group chat's call buttons: whom to call, then the call.
    VoiceCallUserPicker {
        id: calleePicker
        property bool video: false
        onFinished: (userId) => screen.chat.callMember(userId, calleePicker.video)
    }
}
