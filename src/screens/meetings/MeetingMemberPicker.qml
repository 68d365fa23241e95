pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Core
import Verta.Controls
import Verta.Screens.Meetings

// The sheet that chooses whom to invite to a seat: pick(seatIndex) opens it and searches at once;
// it closes with finished(seatIndex, userId) once, with the chosen member's id, or with "" when it
// is dismissed.
VBottomSheet {
    id: sheet
    objectName: "meetingMemberPicker"

    property MeetingMemberPickerState picker: null
    property int seatIndex: -1
    property string chosenId: ""

    signal finished(int seatIndex, string userId)

    height: parent ? parent.height * 0.55 : implicitHeight

    function pick(seat: int) {
        sheet.seatIndex = seat
        sheet.chosenId = ""
        sheet.picker = pickerComponent.createObject(sheet) as MeetingMemberPickerState
        field.text = ""
        sheet.open()
        sheet.picker.search("")
    }

    function runSearch() {
        if (sheet.picker)
            sheet.picker.search(field.text)
    }

    Component {
        id: pickerComponent
        MeetingMemberPickerState {}
    }

    onOpened: field.input.forceActiveFocus()
    onClosed: {
        const id = sheet.chosenId
        if (sheet.picker)
            sheet.picker.destroy()
        sheet.picker = null
        sheet.finished(sheet.seatIndex, id)
    }

    // The sheet's content names its parts; a Templates popup has no default content to skip.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 12

        VTextField {
            id: field
            objectName: "meetingMemberPickerField"
            Layout.fillWidth: true
            label: L10n.inviteUserTitle
            input.rightPadding: 96
            onAccepted: sheet.runSearch()

            VTextButton {
                objectName: "meetingMemberPickerSearch"
                anchors.right: parent.right
                anchors.rightMargin: 8
                y: (field.input.height - height) / 2
                text: "Найти"
                onClicked: sheet.runSearch()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            VSpinner {
                objectName: "meetingMemberPickerProgress"
                anchors.centerIn: parent
                width: 32
                height: 32
                visible: sheet.picker !== null && sheet.picker.loading
                running: visible
            }
            ListView {
                id: list
                objectName: "meetingMemberPickerList"
                anchors.fill: parent
                clip: true
                visible: sheet.picker !== null && !sheet.picker.loading
                model: sheet.picker ? sheet.picker.members : null
                delegate: VListTile {
                    id: row
                    required property string userId
                    required property string name
                    required property int index
                    objectName: "meetingMemberPickerRow_" + row.index
                    width: ListView.view ? ListView.view.width : 0
                    title: row.name
                    onClicked: {
                        sheet.chosenId = row.userId
                        sheet.close()
                    }
                }
            }
        }
    }
}
