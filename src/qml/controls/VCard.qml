import QtQuick
import Verta.Theme

// A surface for grouped content: the theme's card colour, border and corner radius.
Rectangle {
    color: Theme.cardBackground
    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardBorder
}
