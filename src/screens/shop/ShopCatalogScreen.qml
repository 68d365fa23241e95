pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Shop

// A shop catalogue (routes "/shop/offers" and "/shop/rental"): a progress indicator, the error
// with "Повторить", the empty note, or the cards under pull-to-refresh; a card opens the item's
// page.
Rectangle {
    id: screen
    objectName: "shopCatalogScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property ShopCatalogScreenState catalog: ShopCatalogScreenState {
        kind: screen.routeArguments.kind !== undefined ? String(screen.routeArguments.kind) : "rental"
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.catalog
        function onNavigate(location, extra) { AppNavigation.router.pushFromQml(location, extra) }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.catalog.title
        backVisible: true
        backObjectName: "shopBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Item {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "shopCatalogProgress"
            anchors.centerIn: parent
            visible: screen.catalog.status === ShopCatalogScreenState.Status.Loading
        }

        VErrorView {
            objectName: "shopCatalogError"
            anchors.fill: parent
            visible: screen.catalog.status === ShopCatalogScreenState.Status.Error
            message: screen.catalog.errorMessage
            onRetry: screen.catalog.load()
        }

        Text {
            objectName: "shopCatalogEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: screen.catalog.status === ShopCatalogScreenState.Status.Empty
            text: "Пока нет карточек в каталоге."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }

        ListView {
            id: list
            objectName: "shopCatalogList"
            anchors.fill: parent
            visible: screen.catalog.status === ShopCatalogScreenState.Status.List
            clip: true
            spacing: 12
            topMargin: 16
            bottomMargin: 16
            model: screen.catalog.cards
            delegate: ShopCatalogCard {
                x: 16
                width: list.width - 32
                onClicked: screen.catalog.openItem(index)
            }
        }

        VPullToRefresh {
            target: list
            visible: list.visible
            refreshing: screen.catalog.status === ShopCatalogScreenState.Status.Loading
            onRefresh: screen.catalog.load()
        }
    }
}
