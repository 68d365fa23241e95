pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Chat

// The task tab of a branch: the tonal "Задача" button at the top right opens the task dialog
// ("Новая задача": the field "Задача", "Отмена" and "Добавить"); below, "Нет задач" or one row per
// task with its check box. A tick goes to the back end and shows once the list is read back.
Item {
    id: pane
    objectName: "chatTodosPane"

    property ChatBranchTodos todos

    // The dialog's text: fresh each time it opens.
    property string draft

    function addTodo() {
        if (!pane.todos || pane.todos.channelId === "")
            return
        pane.draft = ""
        todoDialog.open()
    }

    T.Button {
        id: addButton
        objectName: "chatTodoAdd"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        implicitHeight: 40
        implicitWidth: addRow.implicitWidth + 32
        text: L10n.chatTodoAddButton
        Accessible.name: L10n.chatTodoAddButton
        onClicked: pane.addTodo()
        background: Rectangle {
            radius: 20
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, addButton.down ? 0.3 : 0.16)
        }
        Item {
            anchors.fill: parent
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 8
                VIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "add_task"
                    size: 18
                    color: Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: addButton.text
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font.pixelSize: Theme.labelSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    Text {
        objectName: "chatTodosEmpty"
        anchors.centerIn: list
        visible: pane.todos !== null && pane.todos.loaded && list.count === 0
        text: L10n.chatTodosEmpty
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.pixelSize: Theme.bodyLargeSize
    }

    ListView {
        id: list
        objectName: "chatTodoList"
        anchors.top: addButton.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: pane.todos ? pane.todos.todos : []
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: box.implicitHeight + 8
            VCheckBox {
                id: box
                objectName: "chatTodo_" + row.index
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.title
                // The box shows the list's value: a click asks for the other one.
                checkable: false
                checked: row.modelData.done
                onClicked: pane.todos.setDone(row.modelData.id, !row.modelData.done)
            }
        }
    }

    VDialog {
        id: todoDialog
        objectName: "chatTodoDialog"
        title: L10n.chatTodoDialogTitle
        acceptText: L10n.chatTodoDialogAdd
        rejectText: L10n.chatDialogCancel
        onAccepted: pane.todos.add(pane.draft)
        // The field takes the keys at each opening (a button pressed last time keeps the focus
        // inside the dialog otherwise).
        onOpened: (todoDialog.contentItem as VTextField).input.forceActiveFocus()
        contentItem: VTextField {
            objectName: "chatTodoField"
            implicitWidth: 340
            label: L10n.chatTodoField
            input.focus: true
            text: pane.draft
            onTextChanged: pane.draft = text
            onAccepted: todoDialog.accept()
        }
    }
}
