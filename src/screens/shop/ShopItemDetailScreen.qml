import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Shop

// One catalogue item (route "/shop/<catalogue>/<id>"), shown from the row the catalogue handed
// over: picture, price, description and the offer's dates.
Rectangle {
    id: screen
    objectName: "shopItemDetailScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property ShopItemDetailState detail: ShopItemDetailState {
        item: screen.routeArguments.item !== undefined ? screen.routeArguments.item : ({})
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.detail.title
        backVisible: true
        backObjectName: "shopBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        objectName: "shopItemContent"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 12

            VNetworkImage {
                objectName: "shopItemImage"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                visible: screen.detail.imageUrl !== ""
                radius: 12
                source: screen.detail.imageUrl
            }
            Text {
                objectName: "shopItemPrice"
                Layout.fillWidth: true
                visible: text !== ""
                text: screen.detail.priceLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Text {
                objectName: "shopItemDescription"
                Layout.fillWidth: true
                text: screen.detail.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            Text {
                objectName: "shopItemOffer"
                Layout.fillWidth: true
                visible: text !== ""
                text: screen.detail.offerLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodyMediumSize
            }
        }
    }
}
