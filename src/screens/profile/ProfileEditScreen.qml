import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Profile
import Verta.Screens.Profile

// The profile form (route "/profile/edit"): photo, personal data with quick nicknames, calls,
// application data, vehicle, coordinates, experience, emergency contact and agreements, then
// "Сохранить". The photo is chosen with the desktop's file dialog or dropped onto its section.
Rectangle {
    id: screen
    objectName: "profileEditScreen"

    property RouterPage routePage
    property ProfileEditScreenState editState: ProfileEditScreenState {}
    readonly property bool formShown: editState.status === ProfileEditScreenState.Status.Form

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.editState
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onFinished() { AppNavigation.back(screen.routePage) }
    }

    FileDialog {
        id: avatarDialog
        objectName: "profileAvatarDialog"
        title: "Выбрать изображение"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Изображения (*.png *.jpg *.jpeg *.webp *.gif)", "Все файлы (*)"]
        onAccepted: screen.editState.avatarFileChosen(avatarDialog.selectedFile)
    }

    // Loading: the spinner under the app bar, whose back arrow leaves at any time.
    VSpinner {
        objectName: "profileEditProgress"
        anchors.centerIn: parent
        visible: screen.editState.status === ProfileEditScreenState.Status.Loading
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.formShown ? "Редактирование профиля" : "Профиль"
        backVisible: true
        backObjectName: "profileBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Text {
        objectName: "profileEditNoProfile"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: screen.editState.status === ProfileEditScreenState.Status.NoProfile
        text: "Сначала войдите и дождитесь создания профиля."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }

    VErrorView {
        objectName: "profileEditError"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.editState.status === ProfileEditScreenState.Status.LoadError
        message: screen.editState.loadErrorText
        messageObjectName: "profileEditErrorText"
        onRetry: screen.editState.retry()
    }

    Flickable {
        id: content
        objectName: "profileEditContent"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.formShown
        contentWidth: width
        contentHeight: form.implicitHeight + 48
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: form
            x: Math.max(16, (content.width - 720) / 2)
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 12

            component Heading: Text {
                Layout.fillWidth: true
                Layout.topMargin: 8
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            component Caption: Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
            component Field: ProfileFormField {
                Layout.fillWidth: true
            }

            // The photo: its address, the picker, and a drop target for an image file.
            Item {
                objectName: "profilePhotoSection"
                Layout.fillWidth: true
                implicitHeight: photo.implicitHeight

                DropArea {
                    id: photoDrop
                    anchors.fill: parent
                    onEntered: (drag) => drag.accept(Qt.CopyAction)
                    onDropped: (drop) => {
                        if (drop.hasUrls && drop.urls.length > 0)
                            screen.editState.avatarFileChosen(drop.urls[0])
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -6
                    radius: 8
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.primary
                    visible: photoDrop.containsDrag
                }

                ColumnLayout {
                    id: photo
                    width: parent.width
                    spacing: 12

                    Heading { text: "Фото профиля" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16
                        ProfileAvatar {
                            objectName: "profileEditAvatar"
                            diameter: 64
                            visible: screen.editState.avatarUrl !== ""
                            source: screen.editState.avatarUrl
                        }
                        Field {
                            form: screen.editState
                            key: "avatarUrl"
                            label: "URL фото (после загрузки подставится автоматически)"
                            input.placeholderText: "https://… или загрузите файл"
                        }
                    }
                    VOutlinedButton {
                        id: avatarButton
                        objectName: "profileAvatarButton"
                        enabled: !screen.editState.uploading
                        iconName: screen.editState.uploading ? "" : "upload"
                        text: screen.editState.uploading ? "Загрузка…" : "Выбрать изображение"
                        leftPadding: screen.editState.uploading ? 48 : 24
                        onClicked: avatarDialog.open()
                        VSpinner {
                            objectName: "profileAvatarProgress"
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            visible: screen.editState.uploading
                            running: visible
                        }
                    }
                }
            }

            Field { form: screen.editState; key: "lastName"; label: "Фамилия" }
            Field { form: screen.editState; key: "firstName"; label: "Имя" }
            Field { form: screen.editState; key: "middleName"; label: "Отчество" }
            Field { form: screen.editState; key: "phone"; label: "Телефон" }
            Field { form: screen.editState; key: "birthDate"; label: "Дата рождения (ГГГГ-ММ-ДД)" }
            Field { form: screen.editState; key: "city"; label: "Город" }
            Field { form: screen.editState; key: "nickname"; label: "Ник / позывной" }
            Caption { text: "Быстрый выбор ника" }
            Flow {
                objectName: "profileNickChips"
                Layout.fillWidth: true
                spacing: 6
                VChip {
                    objectName: "profileNickChip_0"
                    checkable: false
                    text: "Волк"
                    onClicked: screen.editState.chooseNickname(text)
                }
                VChip {
                    objectName: "profileNickChip_1"
                    checkable: false
                    text: "Сокол"
                    onClicked: screen.editState.chooseNickname(text)
                }
                VChip {
                    objectName: "profileNickChip_2"
                    checkable: false
                    text: "Медведь"
                    onClicked: screen.editState.chooseNickname(text)
                }
                VChip {
                    objectName: "profileNickChip_3"
                    checkable: false
                    text: "Стрела"
                    onClicked: screen.editState.chooseNickname(text)
                }
                VChip {
                    objectName: "profileNickChip_4"
                    checkable: false
                    text: "Шторм"
                    onClicked: screen.editState.chooseNickname(text)
                }
            }
            ProfileSwitchRow {
                objectName: "profileCallSwitch"
                Layout.fillWidth: true
                text: "Доступен для звонков через приложение"
                subtitle: "Вас увидят в списке «Кому позвонить» и записной книжке"
                checked: screen.editState.callAvailable
                onToggled: screen.editState.callAvailable = checked
            }

            Heading { text: "Данные для заявок" }
            Caption { text: "Заполняются один раз и подставляются в электронную заявку на мероприятие." }
            ProfileGenderField {
                objectName: "profileGenderField"
                Layout.fillWidth: true
                value: screen.editState.gender
                onChosen: (value) => screen.editState.gender = value
            }
            Field { form: screen.editState; key: "passportSeries"; label: "Паспорт: серия" }
            Field { form: screen.editState; key: "passportNumber"; label: "Паспорт: номер" }
            Field { form: screen.editState; key: "passportDate"; label: "Паспорт: дата выдачи (ГГГГ-ММ-ДД)" }
            Field { form: screen.editState; key: "licenseNumber"; label: "Лицензия РАФ/МФР" }
            Field { form: screen.editState; key: "licenseAsn"; label: "Федерация (ASN)" }
            Field { form: screen.editState; key: "driverLicense"; label: "Водительское удостоверение" }
            Field { form: screen.editState; key: "sportsRank"; label: "Спортивный разряд / звание" }
            Field { form: screen.editState; key: "country"; label: "Страна" }
            Field { form: screen.editState; key: "region"; label: "Область / регион" }

            Heading { text: "Транспорт (по умолчанию для заявок)" }
            Field { form: screen.editState; key: "vehicleBrand"; label: "Марка" }
            Field { form: screen.editState; key: "vehicleModel"; label: "Модель" }
            Field { form: screen.editState; key: "vehicleYear"; label: "Год выпуска" }
            Field { form: screen.editState; key: "vehicleRegistrationNumber"; label: "Гос. номер" }
            Field { form: screen.editState; key: "vehicleVin"; label: "VIN / № шасси" }

            Heading { text: "Координаты (для заявок, опционально)" }
            Field {
                form: screen.editState
                key: "geoLat"
                label: "Широта (WGS-84)"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
            Field {
                form: screen.editState
                key: "geoLng"
                label: "Долгота (WGS-84)"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }

            Heading { text: "Опыт" }
            Column {
                objectName: "profileExperienceGroup"
                Layout.fillWidth: true
                VRadioTile {
                    objectName: "profileExperience_beginner"
                    width: parent.width
                    title: "Новичок"
                    checked: screen.editState.experience === "beginner"
                    onClicked: screen.editState.experience = "beginner"
                }
                VRadioTile {
                    objectName: "profileExperience_amateur"
                    width: parent.width
                    title: "Любитель"
                    checked: screen.editState.experience === "amateur"
                    onClicked: screen.editState.experience = "amateur"
                }
                VRadioTile {
                    objectName: "profileExperience_experienced"
                    width: parent.width
                    title: "Опытный"
                    checked: screen.editState.experience === "experienced"
                    onClicked: screen.editState.experience = "experienced"
                }
                VRadioTile {
                    objectName: "profileExperience_professional"
                    width: parent.width
                    title: "Профи"
                    checked: screen.editState.experience === "professional"
                    onClicked: screen.editState.experience = "professional"
                }
            }

            Field { form: screen.editState; key: "emergencyContact"; label: "Экстренный контакт (ФИО)" }
            Field { form: screen.editState; key: "emergencyPhone"; label: "Телефон экстренного контакта" }

            ProfileSwitchRow {
                objectName: "profileAgreeTerms"
                Layout.fillWidth: true
                text: "Согласие с условиями участия"
                checked: screen.editState.agreedToTerms
                onToggled: screen.editState.agreedToTerms = checked
            }
            ProfileSwitchRow {
                objectName: "profileAgreeSafety"
                Layout.fillWidth: true
                text: "Согласие с правилами безопасности"
                checked: screen.editState.agreedToSafety
                onToggled: screen.editState.agreedToSafety = checked
            }
            ProfileSwitchRow {
                objectName: "profileAgreePhoto"
                Layout.fillWidth: true
                text: "Согласие на фото/видео"
                checked: screen.editState.agreedToPhoto
                onToggled: screen.editState.agreedToPhoto = checked
            }
            Caption { text: "Роль, статус автора и админские поля не меняются из этого экрана." }

            VFilledButton {
                objectName: "profileSaveButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: !screen.editState.saving
                text: screen.editState.saving ? "" : "Сохранить"
                onClicked: screen.editState.save()
                VSpinner {
                    objectName: "profileSaveProgress"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: screen.editState.saving
                    running: visible
                }
            }
        }
    }
}
