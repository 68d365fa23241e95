import QtQuick
import Verta.Theme
import Verta.Screens.Chat

// Files dragged onto the channel screen: while a drag that can be taken is over it, a veil with
// the hint; photos and PDF documents dropped are sent (the composer checks each file).
DropArea {
    id: area
    objectName: "chatAttachmentDropArea"

    required property ChatComposerState composer
    property bool offered: false

    onEntered: function(drag) {
        area.offered = drag.hasUrls && area.composer.acceptsDrop(drag.urls)
        if (area.offered)
            drag.accept(Qt.CopyAction)
        else
            drag.accepted = false
    }
    onExited: area.offered = false
    onDropped: function(drop) {
        area.offered = false
        if (drop.hasUrls && area.composer.dropFiles(drop.urls)) {
            drop.accept(Qt.CopyAction)
        }
    }

    Rectangle {
        objectName: "chatDropVeil"
        anchors.fill: parent
        visible: area.offered && area.containsDrag
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18)
        border.width: 2
        border.color: Theme.primary

        Rectangle {
            anchors.centerIn: parent
            width: dropHint.implicitWidth + 32
            height: dropHint.implicitHeight + 20
            radius: 12
            color: Theme.surface
            Text {
                id: dropHint
                anchors.centerIn: parent
                text: "Отпустите, чтобы отправить фото или PDF"
                textFormat: Text.PlainText
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
        }
    }
}
