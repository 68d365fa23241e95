pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.VoiceContacts

// The call settings sheet: who may call the member (everybody, only chosen members, nobody) and
// the chosen members. show() opens it over a fresh state that loads the stored choice; "Сохранить"
// saves it, closes the sheet and says so. Dismissing it discards the choices.
VBottomSheet {
    id: sheet
    objectName: "voiceCallSettingsSheet"

    property VoiceCallSettingsSheetState settings: null

    function show() {
        sheet.settings = settingsComponent.createObject(sheet) as VoiceCallSettingsSheetState
        sheet.open()
        if (sheet.settings)
            sheet.settings.load()
    }

    Component {
        id: settingsComponent
        VoiceCallSettingsSheetState {}
    }

    Connections {
        target: sheet.settings
        function onSaved() {
            sheet.close()
            AppNavigation.rootNavigator.showSnackBarText("Настройки звонков сохранены", 4000)
        }
        function onSaveFailed(text: string) {
            AppNavigation.rootNavigator.showSnackBarText(text, 4000)
        }
    }

    onClosed: {
        if (sheet.settings)
            sheet.settings.destroy()
        sheet.settings = null
    }

    readonly property bool loading: sheet.settings === null || sheet.settings.loading
    readonly property bool saving: sheet.settings !== null && sheet.settings.saving
    readonly property int visibilityChoice: sheet.settings ? sheet.settings.visibility : VoiceCallSettingsSheetState.All

    bottomPadding: 24
    // The sheet's content names its parts; a Templates popup has no default content to skip.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitHeight: sheet.loading ? 200 : (loadErrorView.visible ? loadErrorView.implicitHeight + 32 : form.implicitHeight)

        VSpinner {
            objectName: "voiceCallSettingsSpinner"
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: sheet.loading
        }
        VErrorView {
            id: loadErrorView
            objectName: "voiceCallSettingsLoadError"
            anchors.centerIn: parent
            width: parent.width
            visible: !sheet.loading && sheet.settings !== null && sheet.settings.loadError !== ""
            message: sheet.settings ? sheet.settings.loadError : ""
            onRetry: {
                if (sheet.settings)
                    sheet.settings.load()
            }
        }

        Flickable {
            anchors.fill: parent
            visible: !sheet.loading && !loadErrorView.visible
            contentWidth: width
            contentHeight: form.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: form
                width: parent.width
                spacing: 4

                Text {
                    objectName: "voiceCallSettingsTitle"
                    Layout.fillWidth: true
                    text: "Настройки звонков"
                    textFormat: Text.PlainText
                    color: Theme.textTitle
                    font.pixelSize: Theme.titleSize
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: "Видимость для звонков"
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodyMediumSize
                }
                Repeater {
                    model: [
                        { value: VoiceCallSettingsSheetState.All, name: "All", label: "Все зарегистрированные" },
                        { value: VoiceCallSettingsSheetState.Selected, name: "Selected", label: "Только выбранные" },
                        { value: VoiceCallSettingsSheetState.Hidden, name: "Hidden", label: "Скрыт — никто не звонит" }
                    ]
                    VRadioTile {
                        id: choice
                        required property var modelData
                        objectName: "voiceCallVisibility" + choice.modelData.name
                        Layout.fillWidth: true
                        title: choice.modelData.label
                        checked: sheet.visibilityChoice === choice.modelData.value
                        enabled: !sheet.saving
                        onClicked: {
                            if (sheet.settings)
                                sheet.settings.visibility = choice.modelData.value
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: sheet.visibilityChoice === VoiceCallSettingsSheetState.Selected
                    text: "Кому разрешить звонить"
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodyMediumSize
                }
                ListView {
                    id: allowList
                    objectName: "voiceCallAllowList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 220)
                    visible: sheet.visibilityChoice === VoiceCallSettingsSheetState.Selected
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.settings ? sheet.settings.candidates : null
                    delegate: VCheckBox {
                        id: candidate
                        required property string userId
                        required property string name
                        required checked
                        required property int index
                        objectName: "voiceCallAllow_" + candidate.index
                        width: allowList.width
                        text: candidate.name
                        enabled: !sheet.saving
                        onToggled: {
                            if (sheet.settings)
                                sheet.settings.setAllowed(candidate.userId, candidate.checked)
                        }
                    }
                }
                Text {
                    objectName: "voiceCallSettingsSaveError"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: text !== ""
                    text: sheet.settings ? sheet.settings.saveError : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Theme.bodyMediumSize
                }
                VFilledButton {
                    id: saveButton
                    objectName: "voiceCallSettingsSave"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: sheet.saving ? "" : "Сохранить"
                    enabled: !sheet.saving
                    onClicked: {
                        if (sheet.settings)
                            sheet.settings.save()
                    }
                    VSpinner {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        lineWidth: 2
                        visible: sheet.saving
                    }
                }
            }
        }
    }
}
