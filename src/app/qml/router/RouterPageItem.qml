import QtQuick
import QtQuick.Controls
import Verta.Platform
import Verta.Controls

// One page of a navigator: the app bar when the page asks for one (its title and a back arrow
// that closes the page, lifted while the screen's scrolling body is scrolled under it), and the
// page's screen. The screen component gets the page as
// `routePage` (its screen name, arguments and location, and the router that made it).
Page {
    id: pageItem
    objectName: "routerPage"

    property RouterPage page
    readonly property bool isShell: page !== null && page.branch !== null

    header: VAppBar {
        objectName: "routerAppBar"
        visible: pageItem.page !== null && pageItem.page.appBar
        title: pageItem.page ? pageItem.page.title : ""
        titleObjectName: "routerPageTitle"
        backVisible: true
        backObjectName: "routerBackButton"
        scrollBody: screenLoader.item as Item
        onBackClicked: AppNavigation.back(pageItem.page)
    }

    Loader {
        id: screenLoader
        objectName: "routerScreenLoader"
        anchors.fill: parent
        // The screen of the page on top takes the keys (its Escape, its first field).
        focus: true
    }

    Component.onCompleted: {
        if (!page)
            return
        // The page stays while this item shows it, also while it slides out after its removal:
        // the screen keeps its route's arguments for its whole life.
        page.showIn(pageItem)
        const url = isShell ? ScreenRegistry.shellUrl(page.screen) : ScreenRegistry.screenUrl(page.screen)
        screenLoader.source = url
    }
    // Screens that read their route declare `property RouterPage routePage`.
    Connections {
        target: screenLoader
        function onLoaded() {
            if (screenLoader.item && ("routePage" in screenLoader.item))
                screenLoader.item.routePage = pageItem.page
        }
    }
}
