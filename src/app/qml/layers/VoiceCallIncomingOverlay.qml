import QtQuick
import Verta.VoiceCalls

// Innermost application-wide layer, directly around the router's output; shows its child
// unchanged. Its controller notices the calls that ring for the member (the realtime feed and the
// 8-second poll) and offers them on the root navigator.
Item {
    default property alias content: holder.data
    VoiceCallIncomingOverlayController { objectName: "voiceCallIncomingOverlayController" }
    Item { id: holder; anchors.fill: parent }
}
