import QtQuick
import Verta.Theme

// The leading mark of a settings row: one symbol in the primary colour.
Text {
    property string glyph
    width: 28
    horizontalAlignment: Text.AlignHCenter
    text: glyph
    color: Theme.primary
    font.pixelSize: 20
    textFormat: Text.PlainText
}
