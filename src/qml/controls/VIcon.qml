import QtQuick
import Verta.Theme

// The kit's icon: one icon of the application's icon set (the Material Icons) by its name
// ("call_end", "mic_off", "meeting_room"), `size` pixels square, in `color`.
Text {
    id: icon

    property string name
    property int size: 24

    width: size
    height: size
    text: Icons.glyph(name)
    textFormat: Text.PlainText
    font.family: Icons.family
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
