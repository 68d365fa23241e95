import QtQuick
import QtQuick.Shapes
import Verta.Theme

// An outlined symbol of the shop screens, drawn from path data on a 24-unit grid in `color`.
Item {
    id: icon

    property string name: ""
    property color color: Theme.onSurface
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        // a price tag with its hole
        "sell": "M3.5 12.2V4.5a1 1 0 0 1 1-1h7.7l8.3 8.3a1 1 0 0 1 0 1.4l-7.1 7.1a1 1 0 0 1-1.4 0z M9.5 8a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0",
        // a car from the side
        "car": "M3 16.5v-4l2-5h14l2 5v4a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z M3.5 12.5h17 M8.5 15a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0 M18.5 15a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0 M5 17.5v2 M19 17.5v2",
        // a shop front with an awning
        "storefront": "M4.5 4h15L21 9a2.5 2.5 0 0 1-5 0a2.5 2.5 0 0 1-4 0a2.5 2.5 0 0 1-4 0a2.5 2.5 0 0 1-5 0z M5 11.2V20h14v-8.8 M10 20v-5h4v5",
        // a picture: a frame, a sun and a hill
        "image": "M5 4h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M4 16l4.5-4.5l4 4l2.5-2.5l5 5 M16.5 8.5a1.5 1.5 0 1 1-3 0a1.5 1.5 0 1 1 3 0",
        "chevron_right": "M9.5 6l6 6l-6 6",
        "plus": "M12 5v14 M5 12h14",
        "back": "M19 12H5 M11 6l-6 6l6 6"
    })

    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            strokeColor: icon.color
            strokeWidth: 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
