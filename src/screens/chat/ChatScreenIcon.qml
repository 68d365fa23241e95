import QtQuick
import QtQuick.Shapes
import Verta.Theme

// An outlined symbol of the chat screens, drawn from path data on a 24-unit grid in `color`.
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
        // a bin with its lid
        "delete": "M5 7h14 M10 4h4 M7 7l1 13h8l1-13 M10.5 10.5v6 M13.5 10.5v6",
        // a bin with a cross: gone for good
        "delete_forever": "M5 7h14 M10 4h4 M7 7l1 13h8l1-13 M10 11l4 4 M14 11l-4 4",
        // a list with a plus
        "add_task": "M4 6h10 M4 11h10 M4 16h6 M17 13v7 M13.5 16.5h7",
        // a fork: a topic branching off a line
        "branch": "M7 4v16 M7 14c0-4 4-5 10-5 M14.5 6.5l2.5 2.5l-2.5 2.5",
        "add": "M12 5v14 M5 12h14"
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
