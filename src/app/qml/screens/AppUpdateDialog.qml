import QtQuick
import QtQuick.Layouts
import Verta.Controls
import Verta.Core
import Verta.Platform
import Verta.Theme

// The update dialog of the root navigator: the test-build warning, the offered release and its
// notes, while an update runs its progress and status, and a failure's text; "Позже" (not for a
// mandatory update and not while downloading) and "Обновить". Its state object cancels the
// download when the dialog goes away.
ColumnLayout {
    id: dialog
    objectName: "appUpdateDialog"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})
    property AppUpdateDialogState updateState: AppUpdateDialogState {
        versionCode: dialog.args.versionCode || 0
        versionName: dialog.args.versionName || ""
        notes: dialog.args.notes || ""
        packageUrl: dialog.args.packageUrl || ""
        sha256: dialog.args.sha256 || ""
        mandatory: dialog.args.mandatory === true
    }

    spacing: 12

    Text {
        objectName: "appUpdateTitle"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.textTitle
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
        textFormat: Text.PlainText
        text: "Доступна новая версия"
    }

    Flickable {
        id: scroller
        objectName: "appUpdateContent"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(content.implicitHeight, 360)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            width: scroller.width
            spacing: 10

            Rectangle {
                objectName: "appUpdateWarning"
                Layout.fillWidth: true
                implicitHeight: warningText.implicitHeight + 20
                radius: 8
                color: Qt.rgba(Theme.errorContainer.r, Theme.errorContainer.g, Theme.errorContainer.b, 0.5)
                border.width: 1
                border.color: Theme.error

                Text {
                    id: warningText
                    anchors.fill: parent
                    anchors.margins: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    font.bold: true
                    font.pixelSize: Theme.bodyMediumSize
                    color: Theme.onErrorContainer
                    textFormat: Text.PlainText
                    text: "ВНИМАНИЕ — ТЕСТОВАЯ ВЕРСИЯ"
                }
            }

            Text {
                objectName: "appUpdateVersion"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
                textFormat: Text.PlainText
                text: dialog.updateState.versionText
            }

            Text {
                objectName: "appUpdateNotes"
                Layout.fillWidth: true
                visible: text !== ""
                wrapMode: Text.Wrap
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodyMediumSize
                textFormat: Text.PlainText
                text: dialog.updateState.notesText
            }

            Rectangle {
                id: bar
                objectName: "appUpdateProgress"
                readonly property bool determinate: dialog.updateState.progress > 0
                Layout.fillWidth: true
                visible: dialog.updateState.downloading
                implicitHeight: 4
                radius: 2
                clip: true
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.25)

                Rectangle {
                    objectName: "appUpdateProgressValue"
                    height: parent.height
                    radius: 2
                    color: Theme.primary
                    width: bar.determinate ? parent.width * Math.min(1, dialog.updateState.progress / 100) : parent.width * 0.3
                    x: bar.determinate ? 0 : sweep.position * (parent.width * 1.3) - parent.width * 0.3

                    QtObject {
                        id: sweep
                        property real position: 0
                    }
                    NumberAnimation {
                        target: sweep
                        property: "position"
                        from: 0
                        to: 1
                        duration: 1200
                        loops: Animation.Infinite
                        running: bar.visible && !bar.determinate
                    }
                }
            }

            Text {
                objectName: "appUpdateStatus"
                Layout.fillWidth: true
                visible: dialog.updateState.downloading && text !== ""
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
                textFormat: Text.PlainText
                text: dialog.updateState.statusText
            }

            Text {
                objectName: "appUpdateError"
                Layout.fillWidth: true
                visible: text !== ""
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMediumSize
                textFormat: Text.PlainText
                text: dialog.updateState.errorText
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8

        VButton {
            objectName: "appUpdateLater"
            visible: dialog.updateState.laterShown
            variant: "text"
            text: "Позже"
            onClicked: dialog.routePage.close(undefined)
        }

        VButton {
            objectName: "appUpdateInstall"
            variant: "filled"
            enabled: !dialog.updateState.downloading
            text: dialog.updateState.downloading ? "Загрузка…" : "Обновить"
            onClicked: dialog.updateState.startUpdate()
        }
    }
}
