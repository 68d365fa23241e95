import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls

// The sheet of a long press (or a right click) on a message: exactly one entry, chosen by the
// channel kind: "Удалить (админ)" gives "admin_delete", "Запросить удаление" "request_delete".
// Escape or a tap beside it chooses nothing.
VBottomSheet {
    id: sheet
    objectName: "chatDeleteSheet"

    property string messageId
    property string action

    signal chosen(string messageId, string action)

    // Opens for a message with the entry of `action` ("" does nothing).
    function offer(messageId, action) {
        if (action === "")
            return
        sheet.messageId = messageId
        sheet.action = action
        sheet.open()
    }

    contentItem: Column {
        VListTile {
            objectName: "chatDeleteSheetEntry"
            width: parent.width
            title: sheet.action === "admin_delete" ? L10n.chatDeleteAdminAction : L10n.chatDeleteRequestAction
            leading: entryIcon
            onClicked: {
                const id = sheet.messageId
                const action = sheet.action
                sheet.close()
                sheet.chosen(id, action)
            }
        }
    }

    Component {
        id: entryIcon
        VIcon {
            id: icon
            // The sheet, reached from the entry's leading component (a Loader in Qt 6.4 cannot
            // load a bound one).
            readonly property ChatMessageDeleteSheet host: sheet // qmllint disable unqualified
            name: icon.host.action === "admin_delete" ? "delete_forever" : "delete"
            color: Theme.error
        }
    }
}
