pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Verta
import Verta.Platform
import Verta.Theme

// Renders a router: the root navigator's pages in a stack view, its dialogs above them and its
// snack bar at the bottom. While shown, the root navigator has a context.
Item {
    id: view
    objectName: "routerView"

    property Router router
    readonly property RootNavigator navigator: router ? router.rootNavigator : null
    property RootNavigator attachedNavigator: null

    function attachNavigator() {
        if (attachedNavigator === navigator)
            return
        if (attachedNavigator)
            attachedNavigator.detachView()
        attachedNavigator = navigator
        if (attachedNavigator)
            attachedNavigator.attachView()
    }

    onNavigatorChanged: attachNavigator()
    Component.onCompleted: attachNavigator()
    Component.onDestruction: {
        if (attachedNavigator)
            attachedNavigator.detachView()
        attachedNavigator = null
    }

    RouterStackView {
        id: rootStack
        objectName: "routerRootStack"
        anchors.fill: parent
        // The keys go to the page on top.
        focus: true
        pages: view.navigator ? view.navigator.pages : null
    }

    Rectangle {
        id: snackBar
        objectName: "routerSnackBar"
        visible: view.navigator !== null && view.navigator.snackBarVisible
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 24, 560)
        height: snackText.implicitHeight + 28
        radius: 6
        color: Theme.snackBarBackground

        Text {
            id: snackText
            objectName: "routerSnackBarText"
            anchors.fill: parent
            anchors.margins: 14
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.snackBarForeground
            font.pixelSize: Theme.bodyMediumSize
            textFormat: Text.PlainText
            text: view.navigator ? view.navigator.snackBarText : ""
        }

        MouseArea {
            anchors.fill: parent
            onClicked: view.navigator.hideCurrentSnackBar()
        }
    }

    Repeater {
        model: view.navigator ? view.navigator.dialogs : null

        delegate: Item {
            id: dialogHolder
            required property RouterPage page
            readonly property var pageArguments: page ? page.arguments : ({})

            Popup {
                id: popup
                objectName: "routerDialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: Math.min(view.width - 48, 420)
                modal: true
                visible: true
                padding: 20
                background: Rectangle {
                    color: Theme.sheetBackground
                    radius: 16
                    border.width: 1
                    border.color: Theme.cardBorder
                }
                Overlay.modal: Rectangle {
                    color: Theme.scrim
                }
                readonly property bool dismissible: dialogHolder.page !== null && dialogHolder.pageArguments["dismissible"] !== false
                closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

                // Dismissed by a tap outside or Escape: the dialog closes without a result.
                onClosed: {
                    if (dialogHolder.page)
                        dialogHolder.page.close(undefined)
                }

                contentItem: Loader {
                    objectName: "routerDialogContent"
                    Component.onCompleted: {
                        if (dialogHolder.page)
                            setSource(ScreenRegistry.screenUrl(dialogHolder.page.screen), { routePage: dialogHolder.page })
                    }
                }
            }
        }
    }
}
