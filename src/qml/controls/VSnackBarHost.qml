import QtQuick
import Verta.Theme

// Shows short messages at the bottom of its parent, one at a time, queued in order. Place it over
// the page (it fills its parent and lets input through outside the bar).
// show(text[, actionText[, onAction[, durationMs]]]); the texts are shown as plain text.
Item {
    id: host

    property int defaultDuration: 4000
    readonly property string currentText: bar.text
    readonly property bool showing: bar.opacity > 0 && bar.text !== ""
    property var _queue: []
    property var _currentAction: null

    signal actionTriggered()

    anchors.fill: parent
    z: 1000

    function show(text, actionText, onAction, durationMs) {
        _queue.push({ text: String(text), actionText: actionText ? String(actionText) : "",
                      onAction: onAction || null, duration: durationMs || defaultDuration });
        if (!bar.active)
            _next();
    }

    function dismiss() {
        timer.stop();
        bar.active = false;
    }

    function _next() {
        if (_queue.length === 0) {
            bar.text = "";
            return;
        }
        const item = _queue.shift();
        bar.text = item.text;
        bar.actionText = item.actionText;
        host._currentAction = item.onAction;
        timer.interval = item.duration;
        bar.active = true;
        timer.restart();
    }

    Timer {
        id: timer
        onTriggered: host.dismiss()
    }

    Rectangle {
        id: bar
        objectName: "snackBar"

        property bool active: false
        property string text: ""
        property string actionText: ""

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 560)
        height: Math.max(48, row.implicitHeight + 24)
        radius: 4
        color: Theme.snackBarBackground
        opacity: active ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }
        onOpacityChanged: {
            if (opacity === 0 && !active)
                host._next();
        }

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Text {
                objectName: "snackBarText"
                width: row.width - (actionButton.visible ? actionButton.width + row.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: bar.text
                textFormat: Text.PlainText
                color: Theme.snackBarForeground
                font.pixelSize: Theme.bodyMediumSize
                wrapMode: Text.Wrap
            }
            VTextButton {
                id: actionButton
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.actionText !== ""
                text: bar.actionText
                onClicked: {
                    const action = host._currentAction;
                    host.dismiss();
                    host.actionTriggered();
                    if (action)
                        action();
                }
            }
        }
    }
}
