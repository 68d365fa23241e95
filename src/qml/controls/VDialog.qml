import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A modal dialog centred in the window: a title, a plain-text message (or custom content) and up
// to two buttons. accepted() / rejected() follow the buttons; an empty button text hides it.
T.Dialog {
    id: dialog

    property string message: ""
    property string acceptText: "OK"
    property string rejectText: ""
    property bool destructive: false

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    // As the Qt Quick Controls styles do: the content with its padding, the header and footer.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    modal: true
    focus: true
    padding: 24
    topPadding: 20
    closePolicy: T.Popup.CloseOnEscape

    header: Text {
        objectName: "dialogTitle"
        visible: dialog.title !== ""
        text: dialog.title
        textFormat: Text.PlainText
        color: Theme.textTitle
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }

    contentItem: Text {
        objectName: "dialogMessage"
        text: dialog.message
        textFormat: Text.PlainText
        color: Theme.textBodyMedium
        font.pixelSize: Theme.bodyMediumSize
        wrapMode: Text.Wrap
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 8
            VTextButton {
                objectName: "dialogReject"
                visible: dialog.rejectText !== ""
                text: dialog.rejectText
                onClicked: dialog.reject()
            }
            VTextButton {
                objectName: "dialogAccept"
                visible: dialog.acceptText !== ""
                text: dialog.acceptText
                labelColor: dialog.destructive ? Theme.error : Theme.textButtonForeground
                onClicked: dialog.accept()
            }
        }
    }

    background: Rectangle {
        color: Theme.sheetBackground
        radius: 16
        border.width: 1
        border.color: Theme.cardBorder
    }

    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }
}
