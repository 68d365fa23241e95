pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Profile
import Verta.Screens.Cabinet

// The member's cabinet (routes "/cabinet" and "/cabinet/<portal>", below the router's app bar):
// the heading, the offline banner, the menu, the card of application data, the profile card and
// the confirmed portals with the card of the chosen one and the entries of the portal registration
// form and of the member's registrations. Pulling the list down reads it again.
Rectangle {
    id: screen
    objectName: "cabinetScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property CabinetScreenState cabinet: CabinetScreenState {
        routePortalKey: screen.routeArguments.portal === undefined || screen.routeArguments.portal === null
                        ? "" : String(screen.routeArguments.portal)
    }
    property bool portalsExpanded: false

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    function open(location) { AppNavigation.router.pushFromQml(location) }

    readonly property var menuIcons: ({ editProfile: "edit", apply: "add", myNews: "article",
                                        myEvents: "event_note", publishing: "edit_note" })

    Flickable {
        id: list
        objectName: "cabinetList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(list.width - 32, 760)
            spacing: 12

            Text {
                objectName: "cabinetHeading"
                Layout.fillWidth: true
                text: "Личный кабинет"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize + 4
                font.weight: Theme.titleWeight
            }
            Text {
                Layout.fillWidth: true
                text: "Профиль, заявки на мероприятия, публикации и порталы направлений."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }

            VCard {
                objectName: "cabinetOfflineBanner"
                Layout.fillWidth: true
                visible: screen.cabinet.offlineBannerShown
                implicitHeight: bannerRow.implicitHeight + 16
                RowLayout {
                    id: bannerRow
                    x: 12
                    y: 8
                    width: parent.width - 24
                    Text {
                        objectName: "cabinetOfflineText"
                        Layout.fillWidth: true
                        text: screen.cabinet.offlineBannerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textBody
                        font.pixelSize: Theme.bodyMediumSize
                    }
                    VTextButton {
                        objectName: "cabinetOfflineRetry"
                        text: "Повторить"
                        onClicked: screen.cabinet.refresh()
                    }
                }
            }

            VCard {
                objectName: "cabinetMenu"
                Layout.fillWidth: true
                implicitHeight: menuColumn.implicitHeight + 8
                Column {
                    id: menuColumn
                    y: 4
                    width: parent.width
                    Repeater {
                        model: screen.cabinet.menu
                        delegate: CabinetMenuTile {
                            id: menuTile
                            required property string key
                            required property string location
                            required title
                            required subtitle
                            objectName: "cabinetMenu_" + menuTile.key
                            width: menuColumn.width
                            iconName: screen.menuIcons[menuTile.key]
                            onClicked: screen.open(menuTile.location)
                        }
                    }
                }
            }

            ApplicationProfileStatusCard {
                id: statusCard
                Layout.fillWidth: true
                visible: screen.cabinet.profileStatus === CabinetScreenState.ProfileStatus.Loaded
                         && statusCard.cardState.shown
            }

            VSpinner {
                objectName: "cabinetProfileProgress"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                visible: screen.cabinet.profileStatus === CabinetScreenState.ProfileStatus.Loading
            }

            ColumnLayout {
                objectName: "cabinetProfileError"
                Layout.fillWidth: true
                visible: screen.cabinet.profileStatus === CabinetScreenState.ProfileStatus.Error
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: "Не удалось загрузить профиль"
                    textFormat: Text.PlainText
                    color: Theme.textTitle
                    font.pixelSize: Theme.titleSize
                    font.weight: Theme.titleWeight
                }
                Text {
                    objectName: "cabinetProfileErrorText"
                    Layout.fillWidth: true
                    text: screen.cabinet.profileErrorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
                VFilledButton {
                    objectName: "cabinetProfileRetry"
                    text: "Повторить"
                    onClicked: screen.cabinet.refresh()
                }
            }

            VCard {
                objectName: "cabinetProfileCard"
                Layout.fillWidth: true
                visible: screen.cabinet.profileStatus === CabinetScreenState.ProfileStatus.Loaded
                implicitHeight: profileColumn.implicitHeight + 32
                ColumnLayout {
                    id: profileColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        ProfileAvatar {
                            objectName: "cabinetAvatar"
                            diameter: 72
                            backdrop: Theme.cardBackground
                            source: screen.cabinet.avatarUrl
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                objectName: "cabinetNickname"
                                Layout.fillWidth: true
                                text: screen.cabinet.nickname
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.textTitle
                                font.pixelSize: Theme.titleSize + 2
                                font.weight: Theme.titleWeight
                            }
                            Text {
                                objectName: "cabinetFullName"
                                Layout.fillWidth: true
                                text: screen.cabinet.fullName
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.textBody
                                font.pixelSize: Theme.bodyLargeSize
                            }
                            Text {
                                objectName: "cabinetEmail"
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: screen.cabinet.email
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textMuted
                                font.pixelSize: Theme.bodySmallSize
                            }
                        }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        visible: screen.cabinet.phone !== "" || screen.cabinet.city !== ""
                        VChip {
                            objectName: "cabinetPhoneChip"
                            visible: screen.cabinet.phone !== ""
                            checkable: false
                            iconName: "phone"
                            text: screen.cabinet.phone
                        }
                        VChip {
                            objectName: "cabinetCityChip"
                            visible: screen.cabinet.city !== ""
                            checkable: false
                            iconName: "location_city"
                            text: screen.cabinet.city
                        }
                    }
                    Text {
                        objectName: "cabinetCoordinates"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: screen.cabinet.coordinates
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    VFilledButton {
                        objectName: "cabinetEditProfile"
                        text: "Заполнить и изменить профиль"
                        onClicked: screen.open("/profile/edit")
                    }
                }
            }

            VCard {
                objectName: "cabinetPortalsError"
                Layout.fillWidth: true
                visible: screen.cabinet.portalsStatus === CabinetScreenState.PortalsStatus.Error
                implicitHeight: portalsErrorColumn.implicitHeight + 24
                Column {
                    id: portalsErrorColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    Text {
                        width: parent.width
                        text: "Порталы: ошибка загрузки"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Theme.titleWeight
                    }
                    Text {
                        objectName: "cabinetPortalsErrorText"
                        width: parent.width
                        text: screen.cabinet.portalsErrorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textBody
                        font.pixelSize: Theme.bodyMediumSize
                    }
                    VTextButton {
                        objectName: "cabinetPortalsRetry"
                        text: "Повторить"
                        onClicked: screen.cabinet.refresh()
                    }
                    // The registration entries do not depend on the portals: they stay reachable.
                    CabinetMenuTile {
                        objectName: "cabinetPortalsRegistration"
                        width: parent.width
                        iconName: "add"
                        title: "Регистрация в VERTA"
                        subtitle: "Заявка на портал направления"
                        onClicked: screen.open("/registration")
                    }
                    CabinetMenuTile {
                        objectName: "cabinetPortalsMyRegistrations"
                        width: parent.width
                        iconName: "assignment"
                        title: "Заявки на портал VERTA"
                        subtitle: "Ваши заявки и их статус"
                        onClicked: screen.open("/my-registrations")
                    }
                }
            }

            VCard {
                objectName: "cabinetPortals"
                Layout.fillWidth: true
                visible: screen.cabinet.portalsStatus === CabinetScreenState.PortalsStatus.List
                implicitHeight: portalsColumn.implicitHeight + 8
                Column {
                    id: portalsColumn
                    y: 4
                    width: parent.width
                    spacing: 4

                    CabinetMenuTile {
                        objectName: "cabinetPortalsHeader"
                        width: parent.width
                        iconName: screen.portalsExpanded ? "expand_more" : "chevron_right"
                        title: "Подтверждённые порталы"
                        subtitle: screen.cabinet.portalsSubtitle
                        onClicked: screen.portalsExpanded = !screen.portalsExpanded
                    }

                    Column {
                        objectName: "cabinetPortalsContent"
                        visible: screen.portalsExpanded
                        x: 16
                        width: parent.width - 32
                        spacing: 8
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: screen.cabinet.portalChips
                                delegate: VChip {
                                    id: chip
                                    required property string portalKey
                                    required property string title
                                    required property bool selected
                                    objectName: "cabinetPortalChip_" + chip.portalKey
                                    checkable: false
                                    checked: chip.selected
                                    text: chip.title
                                    onClicked: screen.cabinet.selectPortal(chip.portalKey)
                                }
                            }
                        }
                        CabinetMenuTile {
                            objectName: "cabinetPortalsCalendar"
                            width: parent.width
                            iconName: "event_note"
                            title: "Календарь и запись на мероприятия"
                            subtitle: "Каталог в приложении; запись — по правилам мероприятия."
                            onClicked: screen.open("/events")
                        }
                        CabinetMenuTile {
                            objectName: "cabinetPortalsRegistration"
                            width: parent.width
                            iconName: "add"
                            title: "Регистрация в VERTA"
                            subtitle: "Заявка на портал направления"
                            onClicked: screen.open("/registration")
                        }
                        CabinetMenuTile {
                            objectName: "cabinetPortalsMyRegistrations"
                            width: parent.width
                            iconName: "assignment"
                            title: "Заявки на портал VERTA"
                            subtitle: "Ваши заявки и их статус"
                            onClicked: screen.open("/my-registrations")
                        }
                        VCard {
                            objectName: "cabinetPortalCard"
                            width: parent.width
                            implicitHeight: portalCardColumn.implicitHeight + 24
                            Column {
                                id: portalCardColumn
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 4
                                Text {
                                    objectName: "cabinetPortalTitle"
                                    width: parent.width
                                    text: screen.cabinet.portalTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.textTitle
                                    font.pixelSize: Theme.titleSize + 2
                                    font.weight: Theme.titleWeight
                                }
                                Text {
                                    objectName: "cabinetPortalRace"
                                    width: parent.width
                                    text: screen.cabinet.portalRaceLine
                                    textFormat: Text.PlainText
                                    color: Theme.textBody
                                    font.pixelSize: Theme.bodyMediumSize
                                }
                                Text {
                                    objectName: "cabinetPortalStatus"
                                    width: parent.width
                                    text: screen.cabinet.portalStatusLine
                                    textFormat: Text.PlainText
                                    color: Theme.textBody
                                    font.pixelSize: Theme.bodyMediumSize
                                }
                                Text {
                                    objectName: "cabinetPortalEmail"
                                    width: parent.width
                                    text: screen.cabinet.portalEmailLine
                                    textFormat: Text.PlainText
                                    color: Theme.textBody
                                    font.pixelSize: Theme.bodyMediumSize
                                }
                                Text {
                                    width: parent.width
                                    text: "Здесь будет персональный контент портала: экипаж, транспорт, документы события."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.textMuted
                                    font.pixelSize: Theme.bodySmallSize
                                }
                            }
                        }
                        Item { width: 1; height: 4 }
                    }
                }
            }
        }
    }

    VPullToRefresh {
        target: list
        refreshing: screen.cabinet.refreshing
        onRefresh: screen.cabinet.refresh()
    }
}
