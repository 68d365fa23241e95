import QtQuick
import Verta.Core
import Verta.Controls
import Verta.VoiceCalls

// The member search field ("Кого пригласить") with its search button at the end. The field's
// text is the search's query; the button and Enter search, typing alone does not.
VTextField {
    id: field

    property VoiceUserSearchState search

    label: L10n.inviteUserTitle
    input.rightPadding: 52
    onTextChanged: {
        if (field.search)
            field.search.query = field.text
    }
    onAccepted: {
        if (field.search)
            field.search.search()
    }

    VoiceIconButton {
        objectName: field.objectName + "Button"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: (field.input.height - height) / 2
        iconName: "search"
        toolTipText: "Найти"
        onClicked: {
            if (field.search)
                field.search.search()
        }
    }
}
