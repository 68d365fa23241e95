import QtQuick
import QtQuick.Templates as T
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Chat

// Every topic branch of one direct chat (route "/chat/direct/<id>" with the optional "title"):
// a tile per branch opens it in the channel screen, its bin asks "Удалить ветку?" and deletes it;
// the floating "Новая тема" asks for a name and opens the new branch.
Rectangle {
    id: screen
    objectName: "directChatScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property DirectChatScreenState direct: DirectChatScreenState {
        channelId: screen.routeArguments.channelId !== undefined && screen.routeArguments.channelId !== null
                   ? String(screen.routeArguments.channelId) : ""
        hasTitle: screen.routeArguments.title !== undefined && screen.routeArguments.title !== null
        // Read from the route itself: `hasTitle` and `title` share their change signal.
        title: screen.routeArguments.title !== undefined && screen.routeArguments.title !== null
               ? String(screen.routeArguments.title) : ""
    }
    // The create dialog's text: fresh each time it opens.
    property string topicDraft
    // The branch the delete dialog asks about.
    property string pendingId
    property string pendingLabel

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    function createBranch() {
        screen.topicDraft = ""
        createDialog.open()
    }
    function deleteBranch(id, label) {
        screen.pendingId = id
        screen.pendingLabel = label
        deleteDialog.open()
    }

    Connections {
        target: screen.direct
        function onSnackBarRequested(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
        function onOpenRequested(location) { AppNavigation.router.pushFromQml(location) }
    }

    VAppBar {
        id: appBar
        objectName: "directChatAppBar"
        scrollBody: branchList
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.direct.shownTitle
        titleObjectName: "directChatTitle"
        backVisible: true
        backObjectName: "directChatBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "directChatSpinner"
            anchors.centerIn: parent
            width: 40
            height: 40
            visible: screen.direct.loading
        }
        VErrorView {
            messageObjectName: "directChatError"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: !screen.direct.loading && screen.direct.errorText !== ""
            message: screen.direct.errorText
            onRetry: screen.direct.reload()
        }
        Text {
            objectName: "directChatEmpty"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: !screen.direct.loading && screen.direct.errorText === "" && branchList.count === 0
            text: L10n.directChatEmpty
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }
        ListView {
            id: branchList
            objectName: "directChatBranchList"
            // A column as wide as the messenger hub's, clear of the floating button on a wide window.
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 760)
            visible: !screen.direct.loading && screen.direct.errorText === ""
            clip: true
            // Room under the last tile for the floating button.
            bottomMargin: 88
            model: screen.direct.branches
            delegate: VListTile {
                id: tile
                required property var modelData
                required property int index
                objectName: "directChatBranch_" + tile.index
                width: ListView.view.width
                title: tile.modelData.label
                onClicked: AppNavigation.router.pushFromQml(tile.modelData.link)
                leading: Component {
                    VIcon {
                        name: "call_split"
                        color: Theme.primary
                    }
                }
                trailing: Component {
                    VTextButton {
                        id: deleteButton
                        // The tile and the screen, reached from the trailing component (a Loader in
                        // Qt 6.4 cannot load a bound one).
                        readonly property var row: tile // qmllint disable unqualified
                        readonly property DirectChatScreen host: screen // qmllint disable unqualified
                        objectName: "directChatDelete_" + deleteButton.row.index
                        width: 48
                        Accessible.name: L10n.directChatDeleteAction
                        enabled: !deleteButton.host.direct.busy
                        onClicked: deleteButton.host.deleteBranch(deleteButton.row.modelData.id,
                                                                  deleteButton.row.modelData.label)
                        VIcon {
                            anchors.centerIn: parent
                            name: "delete"
                            color: Theme.textMuted
                        }
                    }
                }
            }
        }

        // The extended floating button: a plus and "Новая тема".
        T.Button {
            id: fab
            objectName: "directChatNewTopic"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            implicitHeight: 56
            implicitWidth: fabRow.implicitWidth + 40
            text: L10n.directChatNewTopic
            Accessible.name: L10n.directChatNewTopic
            onClicked: screen.createBranch()
            background: Rectangle {
                radius: 16
                color: fab.down ? Theme.buttonPressedBackground : Theme.buttonBackground
            }
            Item {
                anchors.fill: parent
                Row {
                    id: fabRow
                    anchors.centerIn: parent
                    spacing: 8
                    VIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        color: Theme.buttonForeground
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: fab.text
                        textFormat: Text.PlainText
                        color: Theme.buttonForeground
                        font.pixelSize: Theme.labelSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }

    VDialog {
        id: createDialog
        objectName: "directChatCreateDialog"
        title: L10n.directChatNewTopic
        acceptText: L10n.directChatCreate
        rejectText: L10n.chatDialogCancel
        onAccepted: screen.direct.createBranch(screen.topicDraft)
        // The field takes the keys at each opening (a button pressed last time keeps the focus
        // inside the dialog otherwise).
        onOpened: (createDialog.contentItem as VTextField).input.forceActiveFocus()
        contentItem: VTextField {
            objectName: "directChatTopicField"
            implicitWidth: 340
            label: L10n.directChatBranchField
            input.focus: true
            text: screen.topicDraft
            onTextChanged: screen.topicDraft = text
            onAccepted: createDialog.accept()
        }
    }

    VDialog {
        id: deleteDialog
        objectName: "directChatDeleteDialog"
        title: L10n.directChatDeleteTitle
        message: L10n.directChatDeleteText(screen.pendingLabel)
        acceptText: L10n.directChatDeleteAction
        rejectText: L10n.chatDialogCancel
        destructive: true
        onAccepted: screen.direct.deleteBranch(screen.pendingId)
    }
}
