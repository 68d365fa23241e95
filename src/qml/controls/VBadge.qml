import QtQuick
import Verta.Theme

// A small count badge ("99+" above 99); with `dot` a plain dot. Hidden when `count` is 0 and
// not a dot.
Rectangle {
    id: badge

    property int count: 0
    property bool dot: false
    property int maxCount: 99

    visible: dot || count > 0
    implicitHeight: dot ? 8 : 18
    implicitWidth: dot ? 8 : Math.max(implicitHeight, label.implicitWidth + 10)
    radius: height / 2
    color: Theme.badgeBackground

    Text {
        id: label
        objectName: "badgeLabel"
        anchors.centerIn: parent
        visible: !badge.dot
        text: badge.count > badge.maxCount ? badge.maxCount + "+" : String(badge.count)
        textFormat: Text.PlainText
        color: Theme.badgeForeground
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
