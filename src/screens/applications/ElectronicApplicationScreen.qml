pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Applications

// The electronic application of one event (route "/events/<id>/application"): the boxes the
// server defines, prefilled from the profile, then send or keep as a draft. A failed send shows
// its text above the boxes and keeps what was typed; a success closes the page.
Rectangle {
    id: screen
    objectName: "electronicApplicationScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property ElectronicApplicationScreenState form: ElectronicApplicationScreenState {
        eventId: screen.routeArguments.eventId !== undefined ? String(screen.routeArguments.eventId) : ""
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.form
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
        function onFinished() { AppNavigation.back(screen.routePage) }
    }

    VAppBar {
        id: appBar
        scrollBody: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Заявка на участие"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "applicationLoading"
        anchors.centerIn: body
        visible: screen.form.status === ElectronicApplicationScreenState.Status.Loading
    }

    Column {
        objectName: "applicationFailed"
        anchors.centerIn: body
        width: Math.min(body.width - 32, 520)
        spacing: 16
        visible: screen.form.status === ElectronicApplicationScreenState.Status.Failed
        Text {
            objectName: "applicationFailedText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.form.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }
        VOutlinedButton {
            objectName: "applicationBack"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Назад"
            onClicked: AppNavigation.back(screen.routePage)
        }
    }

    Flickable {
        id: body
        objectName: "applicationForm"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: formColumn.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        visible: screen.form.status === ElectronicApplicationScreenState.Status.Form

        ColumnLayout {
            id: formColumn
            x: 16
            y: 16
            width: Math.min(body.width - 32, 640)
            spacing: 12

            Text {
                objectName: "applicationTitle"
                Layout.fillWidth: true
                text: screen.form.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "applicationDefaultFieldNote"
                Layout.fillWidth: true
                visible: screen.form.defaultFieldInUse
                text: "Для мероприятия не задан form_schema.fields в Directus — показано одно поле по умолчанию."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
            Text {
                objectName: "applicationError"
                Layout.fillWidth: true
                visible: screen.form.errorText !== ""
                text: screen.form.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMediumSize
            }

            Repeater {
                model: screen.form.fieldModel
                delegate: Item {
                    id: fieldRow
                    required property string fieldId
                    required property string label
                    required property int kind
                    required property string initialText
                    readonly property bool multiline: fieldRow.kind === 1
                    Layout.fillWidth: true
                    implicitHeight: fieldRow.multiline ? areaBox.implicitHeight : lineBox.implicitHeight

                    VTextField {
                        id: lineBox
                        objectName: fieldRow.multiline ? "" : "applicationField_" + fieldRow.fieldId
                        width: parent.width
                        visible: !fieldRow.multiline
                        label: fieldRow.label
                        text: fieldRow.multiline ? "" : fieldRow.initialText
                        enabled: !screen.form.sending
                        inputMethodHints: fieldRow.kind === 2 ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
                        onTextChanged: if (!fieldRow.multiline) screen.form.setValue(fieldRow.fieldId, text)
                    }
                    VTextArea {
                        id: areaBox
                        objectName: fieldRow.multiline ? "applicationField_" + fieldRow.fieldId : ""
                        width: parent.width
                        visible: fieldRow.multiline
                        label: fieldRow.label
                        minLines: 2
                        maxLines: 4
                        text: fieldRow.multiline ? fieldRow.initialText : ""
                        enabled: !screen.form.sending
                        onTextChanged: if (fieldRow.multiline) screen.form.setValue(fieldRow.fieldId, text)
                    }
                }
            }

            VFilledButton {
                objectName: "applicationSend"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: screen.form.sending ? "Отправка…" : "Отправить заявку"
                enabled: !screen.form.sending
                onClicked: screen.form.send()
            }
            VOutlinedButton {
                objectName: "applicationSaveDraft"
                Layout.fillWidth: true
                text: "Сохранить черновик"
                enabled: !screen.form.sending
                onClicked: screen.form.saveDraft()
            }
        }
    }
}
