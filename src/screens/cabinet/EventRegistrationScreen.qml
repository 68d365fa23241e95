pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Cabinet

// The portal registration form (route "/registration"), signed in or out, optionally for an
// event of the catalogue: the event card, the portal, the member's data, the experience, three
// agreements and "Отправить заявку". Checks show under the fields when sent.
Rectangle {
    id: screen
    objectName: "eventRegistrationScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property EventRegistrationScreenState form: EventRegistrationScreenState {
        directusEventId: screen.text(screen.routeArguments.directusEventId)
        eventTitle: screen.text(screen.routeArguments.eventTitle)
        eventSlug: screen.text(screen.routeArguments.eventSlug)
        raceTypeParameter: screen.text(screen.routeArguments.raceType)
    }

    function text(value) { return value === undefined || value === null ? "" : String(value) }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.form
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
        function onNavigate(location) { AppNavigation.router.go(location) }
    }

    VAppBar {
        id: appBar
        scrollBody: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Регистрация в VERTA"
        backVisible: true
        backObjectName: "pageBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: body
        objectName: "registrationForm"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(body.width - 32, 560)
            x: (body.width - width) / 2
            y: 16
            spacing: 12

            VCard {
                objectName: "registrationEventCard"
                Layout.fillWidth: true
                visible: screen.form.fromCatalog
                implicitHeight: eventColumn.implicitHeight + 24
                Column {
                    id: eventColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 4
                    Text {
                        text: "Мероприятие"
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    Text {
                        objectName: "registrationEventTitle"
                        width: parent.width
                        text: screen.form.resolvedTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textTitle
                        font.pixelSize: Theme.titleSize
                        font.weight: Theme.titleWeight
                    }
                    Text {
                        objectName: "registrationEventId"
                        width: parent.width
                        text: "ID Directus: " + screen.form.directusEventId.trim()
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textBody
                        font.pixelSize: Theme.bodyMediumSize
                    }
                }
            }

            Text {
                objectName: "registrationHeading"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.form.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize + 4
                font.weight: Theme.titleWeight
            }

            CabinetDropDown {
                objectName: "registrationRaceType"
                Layout.fillWidth: true
                label: "Портал/событие"
                options: screen.form.raceTypeOptions
                optionPrefix: "raceTypeOption_"
                value: screen.form.raceType
                enabled: !screen.form.busy
                onChosen: (value) => screen.form.raceType = value
            }

            RegistrationTextField { form: screen.form; key: "email"; label: "Email"; Layout.fillWidth: true
                inputMethodHints: Qt.ImhEmailCharactersOnly }
            RegistrationTextField { form: screen.form; key: "firstName"; label: "Имя"; Layout.fillWidth: true }
            RegistrationTextField { form: screen.form; key: "lastName"; label: "Фамилия"; Layout.fillWidth: true }
            RegistrationTextField { form: screen.form; key: "middleName"; label: "Отчество"; Layout.fillWidth: true }
            RegistrationTextField { form: screen.form; key: "phone"; label: "Телефон"; Layout.fillWidth: true
                inputMethodHints: Qt.ImhDialableCharactersOnly }
            RegistrationTextField { form: screen.form; key: "birthDate"; label: "Дата рождения, ГГГГ-ММ-ДД"
                Layout.fillWidth: true; inputMethodHints: Qt.ImhDate }
            RegistrationTextField { form: screen.form; key: "city"; label: "Город"; Layout.fillWidth: true }
            RegistrationTextField { form: screen.form; key: "nickname"; label: "Никнейм/псевдоним"; Layout.fillWidth: true }

            CabinetDropDown {
                objectName: "registrationExperience"
                Layout.fillWidth: true
                label: "Опыт"
                options: [{ text: "Новичок", value: "beginner" }, { text: "Любитель", value: "amateur" },
                          { text: "Опытный", value: "experienced" }, { text: "Профессионал", value: "professional" }]
                optionPrefix: "experienceOption_"
                value: screen.form.experience
                enabled: !screen.form.busy
                onChosen: (value) => screen.form.experience = value
            }

            RegistrationTextField { form: screen.form; key: "emergencyContact"; label: "Контакт на экстренный случай"
                Layout.fillWidth: true }
            RegistrationTextField { form: screen.form; key: "emergencyPhone"; label: "Телефон экстренного контакта"
                Layout.fillWidth: true; inputMethodHints: Qt.ImhDialableCharactersOnly }

            VCheckBox {
                objectName: "registrationAgreeTerms"
                Layout.fillWidth: true
                text: "Согласен с правилами участия"
                checked: screen.form.agreedToTerms
                enabled: !screen.form.busy
                onToggled: screen.form.agreedToTerms = checked
            }
            VCheckBox {
                objectName: "registrationAgreeSafety"
                Layout.fillWidth: true
                text: "Согласен с требованиями безопасности"
                checked: screen.form.agreedToSafety
                enabled: !screen.form.busy
                onToggled: screen.form.agreedToSafety = checked
            }
            VCheckBox {
                objectName: "registrationAgreePhoto"
                Layout.fillWidth: true
                text: "Согласен на фото/видеосъёмку"
                checked: screen.form.agreedToPhoto
                enabled: !screen.form.busy
                onToggled: screen.form.agreedToPhoto = checked
            }

            VFilledButton {
                id: sendButton
                objectName: "registrationSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: screen.form.busy ? "" : "Отправить заявку"
                enabled: !screen.form.busy
                onClicked: screen.form.submit()
                VSpinner {
                    objectName: "registrationBusy"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: screen.form.busy
                }
            }
        }
    }
}
