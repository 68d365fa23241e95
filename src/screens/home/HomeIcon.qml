import QtQuick
import QtQuick.Shapes
import Verta.Theme

// An outlined symbol of the home screen, drawn from path data on a 24-unit grid in `color`.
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
        // a calendar with the day marked
        "event": "M5 5h14a1 1 0 0 1 1 1v13a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z M4 10h16 M8 3v4 M16 3v4 M13 14h3v3h-3z",
        // a page of text
        "article": "M6 4h12a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M8.5 8.5h7 M8.5 12h7 M8.5 15.5h4",
        // lines of a note and a pencil
        "edit_note": "M4 6.5h10 M4 10.5h10 M4 14.5h6 M13 20v-2.6l6.2-6.2a1.3 1.3 0 0 1 1.8 0l0.8 0.8a1.3 1.3 0 0 1 0 1.8L15.6 20z",
        // two speech bubbles
        "forum": "M5 4h9a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1H8l-4 3V5a1 1 0 0 1 1-1z M18 8h1a1 1 0 0 1 1 1v10l-3.5-3H10a1 1 0 0 1-1-1v-1",
        // a shop front with an awning
        "storefront": "M4.5 4h15L21 9a2.5 2.5 0 0 1-5 0a2.5 2.5 0 0 1-4 0a2.5 2.5 0 0 1-4 0a2.5 2.5 0 0 1-5 0z M5 11.2V20h14v-8.8 M10 20v-5h4v5",
        // a member's badge
        "badge": "M4 7h16a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8a1 1 0 0 1 1-1z M10 4h4v4.5h-4z M11 13a2 2 0 1 1-4 0a2 2 0 1 1 4 0 M5.8 18c0.5-1.6 1.7-2.4 3.2-2.4s2.7 0.8 3.2 2.4 M14.5 12.5h3.5 M14.5 15.5h3.5",
        // a shield with a person
        "admin_panel": "M12 3l7 3v5.2c0 4.4-3 8-7 9.8c-4-1.8-7-5.4-7-9.8V6z M14 10a2 2 0 1 1-4 0a2 2 0 1 1 4 0 M8.6 16.2c0.7-1.6 1.9-2.4 3.4-2.4s2.7 0.8 3.4 2.4",
        // a gear
        "settings": "M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0 M10.3 3h3.4l0.5 2.4l1.6 0.9l2.3-0.8l1.7 2.9l-1.8 1.6v1.9l1.8 1.6l-1.7 2.9l-2.3-0.8l-1.6 0.9l-0.5 2.4h-3.4l-0.5-2.4l-1.6-0.9l-2.3 0.8l-1.7-2.9l1.8-1.6v-1.9l-1.8-1.6l1.7-2.9l2.3 0.8l1.6-0.9z",
        "lock": "M6.5 10.5h11a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1z M8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5 M12 14.5v2.5",
        "feedback": "M5 4h14a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H9l-5 4V5a1 1 0 0 1 1-1z M12 7.5v4 M12 13.5v0.2",
        "swap": "M7 4v15 M4 16l3 3l3-3 M17 20V5 M14 8l3-3l3 3",
        "check": "M5 12.5l4.5 4.5L19 7.5",
        "drag_handle": "M4 8h16 M4 12h16 M4 16h16",
        "logout": "M10 4H6a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h4 M15 8l4 4l-4 4 M19 12H9",
        "menu": "M4 7h16 M4 12h16 M4 17h16"
    })

    // Drawn once at the shown size and multisampled, so the strokes stay smooth when scaled.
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
