pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls

// The sheet that chooses whom to call: pick() opens it with a fresh search; it closes with
// finished(userId) once, with the chosen member's id, or with "" when it is dismissed (or a row
// without id is chosen). Members who may not be called are listed and can be chosen too.
VBottomSheet {
    id: sheet
    objectName: "voiceCallUserPicker"

    property VoiceUserSearchState search: null
    property string chosenId: ""

    signal finished(string userId)

    height: parent ? parent.height * 0.55 : implicitHeight

    function pick() {
        sheet.chosenId = ""
        sheet.search = searchComponent.createObject(sheet) as VoiceUserSearchState
        sheet.open()
    }

    Component {
        id: searchComponent
        VoiceUserSearchState {}
    }

    onOpened: searchField.input.forceActiveFocus()
    onClosed: {
        const id = sheet.chosenId
        if (sheet.search)
            sheet.search.destroy()
        sheet.search = null
        sheet.finished(id)
    }

    // The sheet's content names its parts; a Templates popup has no default content to skip.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 12

        Text {
            objectName: "voiceCallUserPickerTitle"
            Layout.fillWidth: true
            text: L10n.callPickUserTitle
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
        }
        VoiceUserSearchField {
            id: searchField
            objectName: "voiceCallUserPickerField"
            Layout.fillWidth: true
            search: sheet.search
        }
        VoiceUserSearchResults {
            Layout.fillWidth: true
            Layout.fillHeight: true
            search: sheet.search
            delegate: VListTile {
                id: tile
                required property string userId
                required property string name
                required property int index
                objectName: "voiceCallUserPickerRow_" + tile.index
                width: ListView.view ? ListView.view.width : 0
                title: tile.name
                onClicked: {
                    sheet.chosenId = tile.userId
                    sheet.close()
                }
            }
        }
    }
}
