pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The role assignment form ("/admin/assign-role"): a member's user id, the role and the
// authorship, saved through the administration API; closes back to the hub after a save.
Rectangle {
    id: screen
    objectName: "adminAssignRoleScreen"

    property RouterPage routePage
    property AdminAssignRoleState form: AdminAssignRoleState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.form
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onDone() {
            if (screen.routePage && screen.routePage.close(undefined))
                return
            // Opened directly (no page below it to go back to): back to the hub.
            if (!AppNavigation.router.pop(undefined))
                AppNavigation.router.go("/admin")
        }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Роль пользователя"
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: (content.width - width) / 2
            y: 16
            width: Math.min(content.width - 32, 640)
            spacing: 12
            Text {
                objectName: "adminAssignNote"
                Layout.fillWidth: true
                text: "Требуется ECOSYSTEM_API_BASE_URL и на сервере SUPABASE_SERVICE_ROLE_KEY. Меняет строку в public.profiles."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
            VTextField {
                objectName: "adminAssignUserId"
                Layout.fillWidth: true
                label: "UUID пользователя (Supabase)"
                text: screen.form.userId
                onTextChanged: screen.form.userId = text
            }
            Text {
                text: "Роль"
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
            Grid {
                columns: 5
                spacing: 8
                Repeater {
                    model: screen.form.roles
                    VChip {
                        id: roleChip
                        required property string modelData
                        required property int index
                        objectName: "adminAssignRole_" + roleChip.modelData
                        text: roleChip.modelData
                        checkable: false
                        checked: screen.form.roleIndex === roleChip.index
                        onClicked: screen.form.roleIndex = roleChip.index
                    }
                }
            }
            VCheckBox {
                objectName: "adminAssignIsAuthor"
                text: "is_author (публикация)"
                checked: screen.form.isAuthor
                onToggled: screen.form.isAuthor = checked
            }
            VFilledButton {
                objectName: "adminAssignSave"
                Layout.fillWidth: true
                text: screen.form.saving ? "Сохранение…" : "Сохранить"
                enabled: !screen.form.saving
                onClicked: screen.form.submit()
            }
        }
    }
}
