pragma ComponentBehavior: Bound
import QtQuick
import Verta.Theme
import Verta.Screens.Home

// The ecosystem's public counters in the drawer: the loading text until they are read, then the
// heading and one line per counter.
Column {
    id: block
    objectName: "drawerPublicStats"

    property DrawerPublicStatsState statsState: DrawerPublicStatsState {}

    spacing: 4
    topPadding: 12
    bottomPadding: 12
    leftPadding: 16
    rightPadding: 16

    Text {
        objectName: "statsLoading"
        visible: block.statsState.loading
        width: block.width - block.leftPadding - block.rightPadding
        text: block.statsState.loadingText
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.pixelSize: Theme.bodyMediumSize
    }
    Text {
        objectName: "statsHeading"
        visible: !block.statsState.loading
        width: block.width - block.leftPadding - block.rightPadding
        text: block.statsState.heading
        textFormat: Text.PlainText
        color: Theme.textTitle
        font.pixelSize: Theme.bodyLargeSize
        font.bold: true
    }
    Repeater {
        model: block.statsState.loading ? [] : block.statsState.lines
        delegate: Text {
            required property string modelData
            required property int index
            objectName: "statsLine" + index
            width: block.width - block.leftPadding - block.rightPadding
            text: modelData
            textFormat: Text.PlainText
            color: Theme.textBodyMedium
            font.pixelSize: Theme.bodyMediumSize
            wrapMode: Text.Wrap
        }
    }
}
