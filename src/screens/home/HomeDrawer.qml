import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Core
import Verta.Screens.Home

// The home screen's side drawer: the product header with the installed version, the public
// statistics, feedback, the tile order editor (or the tiles) and the sign-out row.
T.Drawer {
    id: drawer

    property HomeScreenState homeState

    parent: T.Overlay.overlay
    edge: Qt.LeftEdge
    width: Math.min(320, (parent ? parent.width : 360) * 0.86)
    height: parent ? parent.height : 0
    modal: true
    dim: true

    // The drawer slides by its position: these move it in and out.
    enter: Transition {
        SmoothedAnimation { velocity: 5 }
    }
    exit: Transition {
        SmoothedAnimation { velocity: 5 }
    }

    background: Rectangle {
        color: Theme.sheetBackground
    }

    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    // The drawer's content names its parts; a Templates popup has no default content to skip.
    contentItem: Flickable { // qmllint disable deferred-property-id
        id: scroller
        objectName: "homeDrawerScroller"
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: scroller.width

            Rectangle {
                objectName: "drawerHeader"
                width: parent.width
                implicitHeight: Math.max(176, header.implicitHeight + 40)
                height: implicitHeight
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.22)

                Column {
                    id: header
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    spacing: 6

                    Text {
                        objectName: "drawerProductName"
                        text: "VERTA"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: 28
                        font.weight: Font.Black
                        font.letterSpacing: 1.5
                    }
                    Text {
                        objectName: "drawerDescription"
                        width: parent.width
                        text: L10n.homeDrawerDescription
                        textFormat: Text.PlainText
                        color: Theme.textBodyMedium
                        font.pixelSize: Theme.bodySmallSize
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "drawerVersion"
                        visible: drawer.homeState && drawer.homeState.versionLabel !== ""
                        text: "Версия " + (drawer.homeState ? drawer.homeState.versionLabel : "")
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            DrawerPublicStatsBlock { width: parent.width }
            Rectangle { width: parent.width; height: 1; color: Theme.divider }

            HomeDrawerRow {
                objectName: "drawerFeedback"
                width: parent.width
                iconName: "feedback"
                title: "Обратная связь"
                onClicked: drawer.homeState.openFeedback()
            }

            HomeDrawerRow {
                objectName: "drawerReorderToggle"
                width: parent.width
                iconName: drawer.homeState && drawer.homeState.reorderMode ? "check" : "swap_vert"
                title: drawer.homeState && drawer.homeState.reorderMode ? "Готово" : "Порядок кнопок на главной"
                subtitle: drawer.homeState && drawer.homeState.reorderMode ? "Удерживайте ≡ и перетащите" : ""
                onClicked: drawer.homeState.toggleReorderMode()
            }

            HomeTileOrderEditor {
                width: parent.width
                visible: drawer.homeState && drawer.homeState.reorderMode
                homeState: drawer.homeState
            }
            HomeModuleTileGrid {
                objectName: "drawerTileGrid"
                width: parent.width
                visible: drawer.homeState && !drawer.homeState.reorderMode
                height: visible ? implicitHeight : 0
                homeState: drawer.homeState
                insets: 12
                namePrefix: "drawerTile_"
            }

            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            HomeDrawerRow {
                objectName: "drawerSignOut"
                width: parent.width
                iconName: "logout"
                title: L10n.homeSignOut
                tint: Theme.error
                onClicked: drawer.homeState.signOut()
            }
        }
    }
}
