import QtQuick
import QtQuick.Shapes
import Verta.Theme

// An outlined symbol of the social-links screen, drawn from path data on a 24-unit grid.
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
        // a globe with its meridian and parallels
        "globe": "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0 M3 12h18 M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9 M12 3c-2.5 2.6-3.8 5.6-3.8 9s1.3 6.4 3.8 9",
        // a feed: a dot and two arcs
        "feed": "M6 18.5a0.5 0.5 0 1 1 0.01 0 M5 11a8 8 0 0 1 8 8 M5 5a14 14 0 0 1 14 14",
        "open_in_new": "M14 4h6v6 M20 4l-9 9 M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5",
        "chevron_right": "M9.5 6l6 6l-6 6",
        // two people
        "groups": "M11 8a3 3 0 1 1-6 0a3 3 0 1 1 6 0 M2.5 19c0.6-3 2.7-4.6 5.5-4.6s4.9 1.6 5.5 4.6 M16 11a2.5 2.5 0 1 0 0-5 M15.5 14.4c2.8 0 4.7 1.6 5.3 4.6",
        // a flag on its pole
        "flag": "M5 21V4 M5 4h11l-2 4l2 4H5"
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
