pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Shop

// The flea market (route "/shop/flea"): the listings under pull-to-refresh, the note that there
// are none, or a failed read with "Повторить"; the floating button opens the listing form.
Rectangle {
    id: screen
    objectName: "shopFleaScreen"

    property RouterPage routePage
    property ShopFleaScreenState flea: ShopFleaScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.flea
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Барахолка"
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
            objectName: "shopFleaProgress"
            anchors.centerIn: parent
            visible: screen.flea.status === ShopFleaScreenState.Status.Loading
        }

        ListView {
            id: list
            objectName: "shopFleaList"
            anchors.fill: parent
            visible: screen.flea.status === ShopFleaScreenState.Status.Empty
                     || screen.flea.status === ShopFleaScreenState.Status.List
            clip: true
            spacing: 12
            topMargin: 16
            bottomMargin: 88
            model: screen.flea.cards
            delegate: VCard {
                id: fleaCard
                required property int index
                required property string title
                required property string description
                required property string price
                objectName: "shopFleaCard_" + index
                x: 16
                width: list.width - 32
                height: fleaColumn.implicitHeight + 24

                Column {
                    id: fleaColumn
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 4
                    Text {
                        objectName: "shopFleaCardTitle"
                        width: parent.width
                        text: fleaCard.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "shopFleaCardDescription"
                        width: parent.width
                        visible: text !== ""
                        text: fleaCard.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Theme.textBodyMedium
                        font.pixelSize: Theme.bodyMediumSize
                    }
                    Text {
                        objectName: "shopFleaCardPrice"
                        width: parent.width
                        text: fleaCard.price
                        textFormat: Text.PlainText
                        color: Theme.textBody
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        VErrorView {
            objectName: "shopFleaError"
            anchors.fill: parent
            visible: screen.flea.status === ShopFleaScreenState.Status.Error
            message: screen.flea.errorMessage
            onRetry: screen.flea.load()
        }

        // Over the (empty) list, so that it can still be pulled down.
        Text {
            objectName: "shopFleaEmpty"
            anchors.top: parent.top
            anchors.topMargin: 64
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 480)
            visible: screen.flea.status === ShopFleaScreenState.Status.Empty
            text: "Нет объявлений. Создайте первое."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }

        VPullToRefresh {
            target: list
            visible: list.visible
            refreshing: screen.flea.status === ShopFleaScreenState.Status.Loading
            onRefresh: screen.flea.load()
        }

        // The extended floating button: a plus and "Объявление".
        T.Button {
            id: fab
            objectName: "shopFleaAdd"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            implicitHeight: 56
            implicitWidth: fabRow.implicitWidth + 40
            Accessible.name: "Объявление"
            text: "Объявление"
            onClicked: AppNavigation.router.pushFromQml("/shop/flea/compose")

            background: Rectangle {
                radius: 16
                color: fab.down ? Theme.buttonPressedBackground : Theme.buttonBackground
            }
            Item {
                anchors.fill: parent

                Row {
                    id: fabRow
                    anchors.centerIn: parent
                    spacing: 8
                    VIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        color: Theme.buttonForeground
                    }
                    Text {
                        objectName: "label"
                        anchors.verticalCenter: parent.verticalCenter
                        text: fab.text
                        textFormat: Text.PlainText
                        color: Theme.buttonForeground
                        font.pixelSize: Theme.labelSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
