import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Shop

// The shop hub (route "/shop"): special offers, rental and the flea market, one card each.
Rectangle {
    id: screen
    objectName: "shopHubScreen"

    property RouterPage routePage

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.homeTileShop
        backVisible: true
        backObjectName: "shopBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections
            x: 16
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 12

            Repeater {
                model: [
                    { key: "offers", title: "Спецпредложения", subtitle: "Акции от клуба", icon: "sell", route: "/shop/offers" },
                    { key: "rental", title: "Аренда", subtitle: "Техника и снаряжение", icon: "directions_car", route: "/shop/rental" },
                    { key: "flea", title: "Барахолка", subtitle: "Объявления участников", icon: "storefront", route: "/shop/flea" }
                ]

                ShopSectionCard {
                    required property var modelData
                    key: modelData.key
                    title: modelData.title
                    subtitle: modelData.subtitle
                    iconName: modelData.icon
                    width: parent ? parent.width : 0
                    onClicked: AppNavigation.router.pushFromQml(modelData.route)
                }
            }
        }
    }
}
