pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.ChatHub

// The hub's member pickers, 70 % of the window's height. pick() opens it over a fresh search.
// One member ("Личный чат"): a tap closes it with peerChosen(userId, label); dismissing it gives
// peerChosen("", ""). Several (`multiple`, "Участники чата"): members are ticked across searches
// and "Готово" closes it with membersChosen(ids) in the order they were ticked; dismissing it
// gives membersChosen([]). The field searches 400 ms after the last keystroke, Enter at once.
VBottomSheet {
    id: sheet

    property bool multiple: false
    property ChatHubMemberSearch search: null
    property bool done: false
    property string chosenId: ""
    property string chosenLabel: ""

    signal peerChosen(string userId, string label)
    signal membersChosen(var ids)

    height: parent ? parent.height * 0.7 : implicitHeight

    function pick() {
        sheet.done = false
        sheet.chosenId = ""
        sheet.chosenLabel = ""
        sheet.search = searchComponent.createObject(sheet, { multiple: sheet.multiple }) as ChatHubMemberSearch
        field.text = ""
        sheet.open()
    }

    Component {
        id: searchComponent
        ChatHubMemberSearch {}
    }

    onOpened: field.input.forceActiveFocus()
    onClosed: {
        const ids = sheet.done && sheet.search ? sheet.search.chosenIds : []
        if (sheet.search)
            sheet.search.destroy()
        sheet.search = null
        if (sheet.multiple)
            sheet.membersChosen(ids)
        else
            sheet.peerChosen(sheet.chosenId, sheet.chosenLabel)
    }

    readonly property int status: sheet.search ? sheet.search.status : ChatHubMemberSearch.Loading

    // The sheet's content names its parts; a Templates popup has no default content to skip.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8

        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: sheet.objectName + "Title"
                width: parent.width
                text: sheet.multiple ? L10n.chatHubMemberPickerTitle : L10n.chatHubDirect
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: sheet.multiple ? L10n.chatHubMemberPickerHint : L10n.chatHubPeerPickerHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
        }
        VTextField {
            id: field
            objectName: sheet.objectName + "Field"
            Layout.fillWidth: true
            label: L10n.chatHubSearch
            input.leftPadding: 40
            onTextChanged: {
                if (sheet.search)
                    sheet.search.text = field.text
            }
            onAccepted: {
                if (sheet.search)
                    sheet.search.submit()
            }
            VIcon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                y: (field.input.height - height) / 2
                size: 20
                name: "search"
                color: Theme.textMuted
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            VSpinner {
                objectName: sheet.objectName + "Spinner"
                anchors.centerIn: parent
                width: 36
                height: 36
                visible: sheet.status === ChatHubMemberSearch.Loading
            }
            Text {
                objectName: sheet.objectName + "Message"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 520)
                visible: sheet.multiple && (sheet.status === ChatHubMemberSearch.Error
                                            || sheet.status === ChatHubMemberSearch.Empty)
                text: sheet.status === ChatHubMemberSearch.Error && sheet.search ? sheet.search.errorText
                                                                                  : L10n.chatHubNobodyFound
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: sheet.status === ChatHubMemberSearch.Error ? Theme.error : Theme.textMuted
                font.pixelSize: Theme.bodyLargeSize
            }
            ListView {
                id: results
                objectName: sheet.objectName + "Results"
                anchors.fill: parent
                visible: sheet.status === ChatHubMemberSearch.List
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.search ? sheet.search.rows : null
                delegate: Item {
                    id: entry
                    required property string userId
                    required property string name
                    required property bool checked
                    required property int index
                    width: results.width
                    height: sheet.multiple ? box.implicitHeight : tile.implicitHeight

                    VListTile {
                        id: tile
                        objectName: sheet.objectName + "Row_" + entry.index
                        visible: !sheet.multiple
                        width: parent.width
                        title: entry.name
                        onClicked: {
                            sheet.chosenId = entry.userId
                            sheet.chosenLabel = entry.name
                            sheet.close()
                        }
                    }
                    VCheckBox {
                        id: box
                        objectName: sheet.objectName + "Row_" + entry.index
                        visible: sheet.multiple
                        width: parent.width
                        leftPadding: 16
                        text: entry.name
                        checked: entry.checked
                        onToggled: {
                            if (sheet.search)
                                sheet.search.setChosen(entry.userId, box.checked)
                        }
                    }
                }
            }
        }
        VFilledButton {
            objectName: sheet.objectName + "Done"
            Layout.fillWidth: true
            visible: sheet.multiple
            text: L10n.chatHubDone
            onClicked: {
                sheet.done = true
                sheet.close()
            }
        }
    }
}
