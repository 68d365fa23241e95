import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Feedback

// The organisation's communities (route "/social"): ВКонтакте (a sheet with the two community
// pages) and Дзен, opened in the browser.
Rectangle {
    id: screen
    objectName: "socialLinksScreen"

    property RouterPage routePage
    property SocialLinksState links: SocialLinksState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.links
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    // A circle in the platform's colour with a white symbol.
    component Badge: Rectangle {
        id: badge
        property string iconName
        width: 40
        height: 40
        radius: 20
        VIcon {
            anchors.centerIn: parent
            name: badge.iconName
            color: "white"
        }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Соцсети"
        backVisible: true
        backObjectName: "feedbackBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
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

            Text {
                objectName: "socialIntro"
                Layout.fillWidth: true
                text: "Официальные сообщества. Новости в ВК — через очередь публикации; в Дзен — автоматически по RSS при отметке в форме новости."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            VCard {
                Layout.fillWidth: true
                implicitHeight: vkTile.implicitHeight
                VListTile {
                    id: vkTile
                    objectName: "socialVk"
                    anchors.fill: parent
                    title: "ВКонтакте"
                    subtitle: "Brakmoor и Kelvro"
                    leading: Component { Badge { objectName: "socialVkBadge"; color: "#0077FF"; iconName: "public" } }
                    trailing: Component {
                        VIcon { name: "chevron_right"; color: Theme.textMuted }
                    }
                    onClicked: vkSheet.open()
                }
            }
            VCard {
                Layout.fillWidth: true
                implicitHeight: dzenTile.implicitHeight
                VListTile {
                    id: dzenTile
                    objectName: "socialDzen"
                    anchors.fill: parent
                    title: "Дзен"
                    subtitle: "Brakmoor"
                    leading: Component { Badge { objectName: "socialDzenBadge"; color: "black"; iconName: "rss_feed" } }
                    trailing: Component {
                        VIcon { name: "open_in_new"; color: Theme.textMuted }
                    }
                    onClicked: screen.links.open(screen.links.dzenUrl, "Дзен")
                }
            }
        }
    }

    VBottomSheet {
        id: vkSheet
        objectName: "socialVkSheet"

        contentItem: Column {
            spacing: 4
            Text {
                objectName: "socialVkSheetTitle"
                leftPadding: 16
                bottomPadding: 8
                text: "ВКонтакте"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            VListTile {
                objectName: "socialVkBrakmoor"
                width: parent.width
                title: "Brakmoor"
                subtitle: screen.links.brakmoorVkShort
                leading: Component { VIcon { name: "groups"; color: Theme.textBody } }
                onClicked: {
                    vkSheet.close()
                    screen.links.open(screen.links.brakmoorVkUrl, "Brakmoor")
                }
            }
            VListTile {
                objectName: "socialVkKelvro"
                width: parent.width
                title: "Kelvro"
                subtitle: screen.links.kelvroVkShort
                leading: Component { VIcon { name: "flag"; color: Theme.textBody } }
                onClicked: {
                    vkSheet.close()
                    screen.links.open(screen.links.kelvroVkUrl, "Kelvro")
                }
            }
        }
    }
}
