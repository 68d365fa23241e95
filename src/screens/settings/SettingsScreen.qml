import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Settings

// The settings (route "/settings"): the cabinet, the language, theme, news and publishing
// sections, the release check, the social links, the about screen, the administration hub for a
// portal administrator and the deletion of the saved sign-in data while a pair is stored.
Rectangle {
    id: screen
    objectName: "settingsScreen"

    property RouterPage routePage
    property SettingsScreenState settings: SettingsScreenState {
        themeManager: Theme.manager
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.settings
        function onMessage(text) {
            AppNavigation.rootNavigator.clearSnackBars()
            AppNavigation.rootNavigator.showSnackBarText(text)
        }
        function onPushLocation(location) { AppNavigation.router.pushFromQml(location) }
    }

    VAppBar {
        id: appBar
        objectName: "settingsAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.homeTileSettings
        backVisible: true
        backObjectName: "settingsBackArrow"
        scrollBody: list
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentHeight: rows.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            // The rows keep a readable width on a wide window.
            width: Math.min(list.width, 760)
            x: (list.width - width) / 2
            topPadding: 8

            VListTile {
                objectName: "settingsRowCabinet"
                width: rows.width
                title: L10n.homeTileCabinet
                subtitle: "Профиль, заявки, мои публикации"
                leading: Component { VIcon { name: "person"; color: Theme.primary } }
                onClicked: screen.settings.open("/cabinet")
            }

            SettingsSection {
                objectName: "settingsLanguageSection"
                headerName: "settingsRowLanguage"
                width: rows.width
                iconName: "language"
                title: L10n.settingsLanguageTitle
                subtitle: screen.settings.languageSubtitle

                // The rows stay while their texts and marks change (a model of their own would be
                // built anew on every change).
                Repeater {
                    model: 3
                    delegate: VListTile {
                        id: languageRow
                        required property int index
                        // The screen's state, reached from the delegate (the file's components
                        // stay unbound: the tiles' Loaders cannot load bound ones in Qt 6.4).
                        readonly property SettingsScreenState settings: screen.settings // qmllint disable unqualified
                        readonly property var modelData: languageRow.settings.languageOptions[languageRow.index]
                        objectName: "settingsLanguage_" + modelData.code
                        width: parent ? parent.width : 0
                        leftPadding: 56
                        enabled: languageRow.settings.pendingCode === ""
                        title: modelData.title
                        onClicked: languageRow.settings.selectLanguage(languageRow.modelData.code)
                        trailing: Component {
                            Item {
                                id: languageMark
                                readonly property var option: languageRow.modelData // qmllint disable unqualified
                                implicitWidth: 24
                                implicitHeight: 24
                                VSpinner {
                                    objectName: "settingsLanguagePending"
                                    anchors.fill: parent
                                    visible: languageMark.option.pending
                                }
                                VIcon {
                                    anchors.centerIn: parent
                                    visible: !languageMark.option.pending && languageMark.option.current
                                    name: "check"
                                    color: Theme.primary
                                    size: 20
                                }
                            }
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "settingsThemeSection"
                headerName: "settingsRowTheme"
                width: rows.width
                iconName: "palette"
                title: L10n.settingsAppearanceTitle
                subtitle: screen.settings.themeSubtitle

                Repeater {
                    model: screen.settings.themeOptions.length
                    delegate: VListTile {
                        id: themeRow
                        required property int index
                        readonly property SettingsScreenState settings: screen.settings // qmllint disable unqualified
                        readonly property var modelData: themeRow.settings.themeOptions[themeRow.index]
                        objectName: "settingsTheme_" + modelData.id
                        width: parent ? parent.width : 0
                        leftPadding: 56
                        title: modelData.title
                        subtitle: modelData.subtitle
                        onClicked: themeRow.settings.selectTheme(themeRow.modelData.id)
                        trailing: Component {
                            VIcon {
                                id: themeMark
                                readonly property bool chosen: themeRow.modelData.chosen // qmllint disable unqualified
                                visible: themeMark.chosen
                                name: "check"
                                color: Theme.primary
                                size: 20
                            }
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "settingsNewsSection"
                headerName: "settingsRowNews"
                width: rows.width
                iconName: "newspaper"
                busy: screen.settings.prefsStatus === SettingsScreenState.PrefsStatus.Loading
                failed: screen.settings.prefsStatus === SettingsScreenState.PrefsStatus.Failed
                title: L10n.homeTileNews
                subtitle: busy ? L10n.commonLoading : failed ? screen.settings.prefsError : L10n.settingsNewsSubtitle

                SettingsSwitchRow {
                    objectName: "settingsNewsBanner"
                    width: rows.width
                    title: L10n.settingsNewsBannerTitle
                    subtitle: L10n.settingsNewsBannerSubtitle
                    switchedOn: screen.settings.reminderBanner
                    onToggled: on => screen.settings.setReminderBanner(on)
                }
                SettingsSwitchRow {
                    objectName: "settingsNewsSound"
                    width: rows.width
                    title: L10n.settingsNewsSoundTitle
                    subtitle: L10n.settingsNewsSoundSubtitle
                    switchedOn: screen.settings.notificationSound
                    onToggled: on => screen.settings.setNotificationSound(on)
                }
            }

            SettingsSection {
                objectName: "settingsPublishingSection"
                headerName: "settingsRowPublishing"
                width: rows.width
                iconName: "edit"
                busy: screen.settings.prefsStatus === SettingsScreenState.PrefsStatus.Loading
                failed: screen.settings.prefsStatus === SettingsScreenState.PrefsStatus.Failed
                title: L10n.settingsAuthorPublishingTitle
                subtitle: busy ? L10n.commonLoading : failed ? screen.settings.prefsError
                                                             : L10n.settingsAuthorPublishingSubtitle

                SettingsSwitchRow {
                    objectName: "settingsPublishingMenuItems"
                    width: rows.width
                    enabled: screen.settings.publishingSwitchEnabled
                    title: L10n.settingsPublishingMenuItemsSwitch
                    subtitle: screen.settings.publishingSwitchSubtitle
                    switchedOn: screen.settings.publishingSwitchChecked
                    onToggled: on => screen.settings.setShowPublishingMenuItems(on)
                }
            }

            VListTile {
                objectName: "settingsRowReleaseCheck"
                width: rows.width
                title: "Проверить обновление"
                subtitle: screen.settings.releaseCheckSubtitle
                leading: Component { VIcon { name: "system_update"; color: Theme.primary } }
                onClicked: screen.settings.checkForUpdate()
            }

            VListTile {
                objectName: "settingsRowSocial"
                width: rows.width
                title: "Соцсети"
                subtitle: "ВКонтакте: Brakmoor и Kelvro"
                leading: Component { VIcon { name: "share"; color: Theme.primary } }
                onClicked: screen.settings.open("/social")
            }

            VListTile {
                objectName: "settingsRowAbout"
                width: rows.width
                title: L10n.settingsAbout
                subtitle: L10n.settingsAboutSubtitle
                leading: Component { VIcon { name: "info"; color: Theme.primary } }
                onClicked: screen.settings.open("/about")
            }

            VListTile {
                objectName: "settingsRowAdmin"
                width: rows.width
                visible: screen.settings.adminRowShown
                title: L10n.homeTileAdmin
                subtitle: L10n.settingsAdminSubtitle
                leading: Component { VIcon { name: "admin_panel_settings"; color: Theme.primary } }
                onClicked: screen.settings.open("/admin")
            }

            VListTile {
                objectName: "settingsRowClearSavedSignIn"
                width: rows.width
                visible: screen.settings.savedSignInRowShown
                title: L10n.settingsClearSavedSignIn
                subtitle: L10n.settingsClearSavedSignInSubtitle
                leading: Component { VIcon { name: "person_remove"; color: Theme.error } }
                onClicked: screen.settings.clearSavedSignIn()
            }
        }
    }
}
