pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Composer

// The event composer ("/publishing/compose/event", `id` for an edit): the form with its contact
// addresses, logo, gallery, dates and calendars, and a preview of the description; an edit shows
// a spinner until its event loaded and an error view when that failed. Its state decides.
Rectangle {
    id: screen
    objectName: "composeEventScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property PublishingComposeEventState compose: PublishingComposeEventState {
        routeId: screen.routeArguments.id ? String(screen.routeArguments.id) : ""
    }

    color: Theme.pageBackground
    implicitWidth: 1120
    implicitHeight: 760

    Connections {
        target: screen.compose
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
        function onFinished() { AppNavigation.back(screen.routePage) }
    }
    // After the first frame: the load of an edit, then the contact prefill.
    Timer {
        interval: 0
        running: true
        onTriggered: screen.compose.start()
    }

    VAppBar {
        id: appBar
        scrollBody: formStack
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.compose.editing || screen.compose.hasRouteId ? "Правка мероприятия" : "Новое мероприятие"
        backVisible: true
        backObjectName: "composeEventBack"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "composeEventLoading"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: screen.compose.hasRouteId && !screen.compose.ready
    }

    // An edit whose event did not load: the error, "Повторить" and "Назад", no form to save.
    ColumnLayout {
        objectName: "composeEventLoadFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 16
        visible: screen.compose.hasRouteId && screen.compose.ready && screen.compose.loadFailed
        Text {
            objectName: "composeEventLoadError"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.error
            text: screen.compose.error !== "" ? screen.compose.error : "Не удалось загрузить мероприятие для правки."
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            VFilledButton {
                objectName: "composeEventLoadRetry"
                text: "Повторить"
                onClicked: screen.compose.retryLoad()
            }
            VOutlinedButton {
                objectName: "composeEventLoadBack"
                text: "Назад"
                onClicked: AppNavigation.back(screen.routePage)
            }
        }
    }

    Item {
        id: formArea
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.compose.hasRouteId || (screen.compose.ready && !screen.compose.loadFailed)

        ComposerTabBar {
            id: tabs
            objectName: "composeEventTabs"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            ComposerTab { objectName: "composeEventTabData"; text: "Данные" }
            ComposerTab { objectName: "composeEventTabPreview"; text: "Предпросмотр описания" }
        }

        StackLayout {
            id: formStack
            anchors.top: tabs.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: tabs.currentIndex

            Flickable {
                id: content
                objectName: "composeEventForm"
                contentWidth: width
                contentHeight: form.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: form
                    x: Math.max(16, (content.width - width) / 2)
                    y: 16
                    width: Math.min(content.width - 32, 820)
                    spacing: 10

                    Text {
                        objectName: "composeEventError"
                        Layout.fillWidth: true
                        visible: screen.compose.error !== ""
                        text: screen.compose.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.error
                    }
                    VTextField {
                        id: titleField
                        objectName: "composeEventTitle"
                        Layout.fillWidth: true
                        label: "Название"
                        text: screen.compose.title
                        onTextChanged: screen.compose.title = titleField.text
                    }
                    VTextField {
                        id: locationField
                        objectName: "composeEventLocation"
                        Layout.fillWidth: true
                        label: "Место / локация"
                        text: screen.compose.location
                        onTextChanged: screen.compose.location = locationField.text
                    }

                    // Every contact address an entry of its own; the first one always stays.
                    // The count is the model, so typing into an entry keeps its delegate.
                    Repeater {
                        model: screen.compose.emailCount
                        delegate: RowLayout {
                            id: emailRow
                            required property int index
                            Layout.fillWidth: true
                            spacing: 8
                            VTextField {
                                id: emailField
                                objectName: "composeEventEmail_" + emailRow.index
                                Layout.fillWidth: true
                                label: emailRow.index === 0 ? "Email для заявок и обратной связи"
                                                            : "Ещё email для заявок"
                                text: screen.compose.emails[emailRow.index] ?? ""
                                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                onTextChanged: screen.compose.setEmailAt(emailRow.index, emailField.text)
                            }
                            VIconButton {
                                objectName: "composeEventEmailRemove_" + emailRow.index
                                visible: screen.compose.emailCount > 1
                                iconName: "close"
                                toolTipText: "Убрать адрес"
                                onClicked: screen.compose.removeEmailAt(emailRow.index)
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Обязательно: заявки и вопросы участников (приложение и сайт). По умолчанию — из профиля, можно указать другую почту."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    VTextButton {
                        objectName: "composeEventEmailAdd"
                        Layout.alignment: Qt.AlignLeft
                        iconName: "add"
                        text: "Добавить ещё email"
                        onClicked: screen.compose.addEmail()
                    }

                    VTextArea {
                        id: descriptionField
                        objectName: "composeEventDescription"
                        Layout.fillWidth: true
                        label: "Описание (Markdown)"
                        minLines: 3
                        maxLines: 10
                        text: screen.compose.description
                        onTextChanged: screen.compose.description = descriptionField.text
                    }

                    VOutlinedButton {
                        objectName: "composeEventLogo"
                        Layout.alignment: Qt.AlignLeft
                        iconName: "image"
                        text: screen.compose.logoButtonText
                        enabled: !screen.compose.busy
                        onClicked: screen.compose.pickLogo()
                    }

                    Text {
                        text: "Галерея"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: "До 12 фото."
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    Flow {
                        objectName: "composeEventGallery"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: screen.compose.gallery.length > 0
                        Repeater {
                            model: screen.compose.gallery
                            delegate: Item {
                                id: thumb
                                required property int index
                                required property var modelData
                                objectName: "composeEventThumb_" + thumb.index
                                width: 88
                                height: 88
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 8
                                    color: Theme.inputFill
                                }
                                VNetworkImage {
                                    id: thumbImage
                                    anchors.fill: parent
                                    radius: 8
                                    source: thumb.modelData.url
                                    fillMode: Image.PreserveAspectCrop
                                }
                                VSpinner {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    visible: thumbImage.loading
                                }
                                VIcon {
                                    anchors.centerIn: parent
                                    visible: thumbImage.failed
                                    name: String(thumb.modelData.url) === "" ? "image" : "broken_image"
                                    color: Theme.textMuted
                                }
                                Rectangle {
                                    anchors.top: parent.top
                                    anchors.right: parent.right
                                    anchors.margins: 2
                                    width: 26
                                    height: 26
                                    radius: 13
                                    color: "#99000000"
                                    VIconButton {
                                        objectName: "composeEventGalleryRemove_" + thumb.index
                                        anchors.fill: parent
                                        iconName: "close"
                                        iconSize: 18
                                        iconColor: "white"
                                        enabled: !screen.compose.busy
                                        toolTipText: "Убрать снимок"
                                        onClicked: screen.compose.removeGalleryAt(thumb.index)
                                    }
                                }
                            }
                        }
                    }
                    VOutlinedButton {
                        objectName: "composeEventGalleryAdd"
                        Layout.alignment: Qt.AlignLeft
                        iconName: "collections"
                        text: screen.compose.galleryButtonText
                        enabled: !screen.compose.busy
                        onClicked: screen.compose.pickGalleryPhotos()
                    }

                    VListTile {
                        objectName: "composeEventDateFrom"
                        Layout.fillWidth: true
                        title: "Дата начала"
                        subtitle: screen.compose.fromText
                        onClicked: {
                            datePicker.which = 0
                            datePicker.startDay = screen.compose.pickerStartDay(0)
                            datePicker.openAt(datePicker.startDay)
                        }
                    }
                    VListTile {
                        objectName: "composeEventDateTo"
                        Layout.fillWidth: true
                        title: "Дата окончания"
                        subtitle: screen.compose.toText
                        onClicked: {
                            datePicker.which = 1
                            datePicker.startDay = screen.compose.pickerStartDay(1)
                            datePicker.openAt(datePicker.startDay)
                        }
                    }

                    Text {
                        text: "Календарные витрины"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    ComposerSwitchRow {
                        id: brakmoorSwitch
                        objectName: "composeEventShowBrakmoor"
                        Layout.fillWidth: true
                        text: screen.compose.portalHost
                        checked: screen.compose.showOnBrakmoor
                        onToggled: screen.compose.showOnBrakmoor = brakmoorSwitch.checked
                    }
                    Text {
                        text: "Показывать в календаре основного портала"
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    ComposerSwitchRow {
                        id: dravonSwitch
                        objectName: "composeEventShowDravon"
                        Layout.fillWidth: true
                        text: "Dravon / @dravon_series"
                        checked: screen.compose.showOnDravon
                        onToggled: screen.compose.showOnDravon = dravonSwitch.checked
                    }
                    Text {
                        text: "Только этапы серии Dravon"
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }
                    ComposerSwitchRow {
                        id: autoNewsSwitch
                        objectName: "composeEventAutoNews"
                        Layout.fillWidth: true
                        visible: !screen.compose.editing
                        text: "Автоновость в ленте"
                        checked: screen.compose.autoNews
                        onToggled: screen.compose.autoNews = autoNewsSwitch.checked
                    }
                    Text {
                        visible: !screen.compose.editing
                        text: "Краткая запись со ссылкой на эту карточку (можно отключить)."
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }

                    Text {
                        text: "Статус"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                    }
                    Row {
                        spacing: 8
                        VChip {
                            objectName: "composeEventStatusDraft"
                            text: "Черновик"
                            checkable: false
                            checked: screen.compose.status === "draft"
                            onClicked: screen.compose.status = "draft"
                        }
                        VChip {
                            objectName: "composeEventStatusPublished"
                            text: "Опубликовать"
                            checkable: false
                            checked: screen.compose.status === "published"
                            onClicked: screen.compose.status = "published"
                        }
                    }

                    VFilledButton {
                        objectName: "composeEventSave"
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        text: screen.compose.busy ? "Отправка…" : "Сохранить"
                        enabled: !screen.compose.busy
                        onClicked: screen.compose.submit()
                    }
                }
            }

            Flickable {
                id: previewFlick
                objectName: "composeEventPreview"
                contentWidth: width
                contentHeight: previewText.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Text {
                    id: previewText
                    objectName: "composeEventPreviewText"
                    x: 16
                    y: 16
                    width: previewFlick.width - 32
                    text: screen.compose.previewText
                    textFormat: Text.MarkdownText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyLargeSize
                }
            }
        }
    }

    ComposerDatePicker {
        id: datePicker
        property int which: 0
        firstDay: screen.compose.pickerFirstDay
        lastDay: screen.compose.pickerLastDay
        onPicked: (day) => screen.compose.pickDay(datePicker.which, day)
    }
}
