import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects as Effects
import Verta.Theme
import Verta.Controls

// One module tile: an icon on a tinted square, a lock or a badge at the far end, and the label at
// the bottom. Enabled tiles lie on a diagonal gradient with a border and a drop shadow that
// shrinks while pressed; locked ones are flat and dimmed. The card shrinks a little while held.
T.AbstractButton {
    id: card

    required property string tileId
    required property string label
    required property string iconName
    property bool locked: false
    required property int badge

    readonly property color primaryContainer: Qt.tint(Theme.surface, card.withAlpha(Theme.primary, 0.22))
    readonly property color secondaryContainer: Qt.tint(Theme.surface, card.withAlpha(Theme.secondary, 0.22))
    readonly property color surfaceContainerHighest: Qt.tint(Theme.surface, card.withAlpha(Theme.onSurface, 0.10))
    readonly property real cornerRadius: 14

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    implicitWidth: 160
    implicitHeight: 150
    padding: 14
    text: label

    scale: card.pressed ? 0.97 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 80 }
    }

    // The background and the content refer to their parts by id, so they are made at once rather
    // than deferred: they are declared as children and named as the background and content item.
    background: backdrop
    contentItem: content

    Item {
        id: backdrop
        implicitWidth: 160
        implicitHeight: 150

        // Enabled: the gradient face with its border, and its shadow.
        Shape {
            id: face
            anchors.fill: parent
            visible: false
            layer.enabled: true
            layer.samples: 4
            readonly property real inset: 0.75
            readonly property real r: card.cornerRadius
            ShapePath {
                strokeColor: card.withAlpha(Theme.primary, 0.35)
                strokeWidth: 1.5
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: face.width; y2: face.height
                    GradientStop { position: 0.0; color: card.primaryContainer }
                    GradientStop { position: 1.0; color: card.withAlpha(card.secondaryContainer, 0.85) }
                }
                startX: face.inset + face.r; startY: face.inset
                PathLine { x: face.width - face.inset - face.r; y: face.inset }
                PathArc { x: face.width - face.inset; y: face.inset + face.r; radiusX: face.r; radiusY: face.r }
                PathLine { x: face.width - face.inset; y: face.height - face.inset - face.r }
                PathArc { x: face.width - face.inset - face.r; y: face.height - face.inset; radiusX: face.r; radiusY: face.r }
                PathLine { x: face.inset + face.r; y: face.height - face.inset }
                PathArc { x: face.inset; y: face.height - face.inset - face.r; radiusX: face.r; radiusY: face.r }
                PathLine { x: face.inset; y: face.inset + face.r }
                PathArc { x: face.inset + face.r; y: face.inset; radiusX: face.r; radiusY: face.r }
            }
        }
        Effects.DropShadow {
            objectName: "tileShadow"
            anchors.fill: face
            source: face
            visible: !card.locked
            transparentBorder: true
            horizontalOffset: 0
            verticalOffset: card.pressed ? 2 : 5
            radius: card.pressed ? 4 : 10
            samples: 21
            color: Qt.rgba(0, 0, 0, 0.28)
        }

        // Locked: a flat, faint face.
        Rectangle {
            anchors.fill: parent
            visible: card.locked
            radius: card.cornerRadius
            color: card.withAlpha(card.surfaceContainerHighest, 0.5)
            border.width: 1
            border.color: card.withAlpha(Theme.outline, 0.25)
        }
    }

    Item {
        id: content
        opacity: card.locked ? 0.5 : 1.0

        Rectangle {
            id: iconSquare
            anchors.left: parent.left
            anchors.top: parent.top
            width: 44
            height: 44
            radius: 12
            color: card.withAlpha(Theme.primary, card.locked ? 0.06 : 0.12)
            VIcon {
                anchors.centerIn: parent
                size: 26
                name: card.iconName
                color: card.locked ? Theme.textMuted : Theme.primary
            }
        }

        VIcon {
            objectName: "tileLock"
            anchors.right: parent.right
            anchors.verticalCenter: iconSquare.verticalCenter
            visible: card.locked
            size: 18
            name: "lock"
            color: Theme.textMuted
        }

        VBadge {
            objectName: "tileBadge"
            anchors.right: parent.right
            anchors.verticalCenter: iconSquare.verticalCenter
            count: card.locked ? 0 : card.badge
            maxCount: 2147483647 // the count is shown in full
        }

        // The label lies below the icon row, never over it, at the card's bottom; a word wider
        // than the card makes the type smaller rather than being broken or cut.
        Text {
            objectName: "tileLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: iconSquare.bottom
            anchors.topMargin: card.labelGap
            anchors.bottom: parent.bottom
            verticalAlignment: Text.AlignBottom
            text: card.label
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: card.labelSize
            font.bold: true
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    FontMetrics {
        id: labelMetrics
        font.pixelSize: Theme.bodyLargeSize
        font.bold: true
    }
    readonly property real labelGap: 8
    // The label's type: the theme's size, made smaller so that its widest word fits the card.
    readonly property real labelSize: {
        const room = Math.max(0, card.availableWidth - 1)
        let widest = 0
        for (const word of card.label.split(/\s+/))
            widest = Math.max(widest, labelMetrics.advanceWidth(word))
        if (widest <= room || widest <= 0)
            return Theme.bodyLargeSize
        return Math.max(10, Math.floor(Theme.bodyLargeSize * room / widest))
    }
    // The height the content needs: the icon row, the gap and two lines of the label.
    readonly property real neededHeight: topPadding + bottomPadding + 44 + labelGap + 2 * labelMetrics.lineSpacing
}
