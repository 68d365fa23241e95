import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// An indeterminate progress indicator: a turning arc in `color` (the primary colour by default).
T.BusyIndicator {
    id: control

    property color color: Theme.primary
    property real lineWidth: Math.max(2, width / 10)

    implicitWidth: 32
    implicitHeight: 32
    running: visible

    contentItem: Item {
        Canvas {
            anchors.fill: parent
            property color strokeColor: control.color
            onStrokeColorChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const r = Math.min(width, height) / 2 - control.lineWidth;
                ctx.lineWidth = control.lineWidth;
                ctx.lineCap = "round";
                ctx.strokeStyle = strokeColor;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, Math.max(1, r), 0, Math.PI * 1.5);
                ctx.stroke();
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: control.running
            }
        }
    }
}
