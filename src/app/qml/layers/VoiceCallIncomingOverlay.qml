import QtQuick

// Innermost application-wide layer, directly around the router's output; shows its child
// unchanged. The calls that ring for the member are noticed and offered on the root navigator by
// the application's incoming calls (IncomingCalls), which the composition root makes and owns.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
