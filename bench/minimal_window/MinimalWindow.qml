import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1120
    height: 760
    visible: true
    title: "Minimal"
    Label {
        anchors.centerIn: parent
        text: "Minimal"
    }
}
