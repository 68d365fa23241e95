pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Composer

// The news composer ("/publishing/compose/news", `id` for an edit): the form with its body
// editor, or the loading and failed-load views of an edit; a preview tab; the blocking layer
// while a load, the cover upload or a save runs. Everything it decides lies in its state.
Rectangle {
    id: screen
    objectName: "composeNewsScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property PublishingComposeNewsState compose: PublishingComposeNewsState {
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
    Connections {
        target: screen.compose.editor
        function onCaretRequested(position) { bodyEdit.cursorPosition = position }
    }
    // After the first frame: the recogniser, then the load of an edit.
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
        title: screen.compose.editing || screen.compose.hasRouteId ? "Правка новости" : "Новая новость"
        backVisible: true
        backObjectName: "composeBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    // An edit until its load has ended.
    VSpinner {
        objectName: "composeLoading"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: screen.compose.hasRouteId && !screen.compose.ready
    }

    // An edit whose load failed: the error and "Назад", no form.
    ColumnLayout {
        objectName: "composeLoadFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 16
        visible: screen.compose.hasRouteId && screen.compose.ready && screen.compose.loadFailed
        Text {
            objectName: "composeLoadError"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.error
            text: screen.compose.error !== "" ? screen.compose.error : "Не удалось загрузить новость для правки."
        }
        VFilledButton {
            objectName: "composeLoadBack"
            Layout.alignment: Qt.AlignHCenter
            text: "Назад"
            onClicked: AppNavigation.back(screen.routePage)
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
            objectName: "composeTabs"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            ComposerTab { objectName: "composeTabEditor"; text: "Редактор" }
            ComposerTab { objectName: "composeTabPreview"; text: "Предпросмотр" }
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
                objectName: "composeForm"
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
                        objectName: "composeError"
                        Layout.fillWidth: true
                        visible: screen.compose.error !== ""
                        text: screen.compose.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.error
                    }
                    VTextField {
                        id: titleField
                        objectName: "composeTitle"
                        Layout.fillWidth: true
                        label: "Заголовок"
                        text: screen.compose.title
                        onTextChanged: screen.compose.title = titleField.text
                        TapHandler {
                            onTapped: screen.compose.dictationTarget = PublishingComposeNewsState.Title
                        }
                    }
                    VTextArea {
                        id: excerptField
                        objectName: "composeExcerpt"
                        Layout.fillWidth: true
                        label: "Краткое описание (анонс)"
                        minLines: 1
                        maxLines: 3
                        text: screen.compose.excerpt
                        onTextChanged: screen.compose.excerpt = excerptField.text
                        TapHandler {
                            onTapped: screen.compose.dictationTarget = PublishingComposeNewsState.Excerpt
                        }
                    }

                    Text {
                        objectName: "composeDictationLine"
                        visible: screen.compose.listening
                        text: screen.compose.dictationLine
                        textFormat: Text.PlainText
                        color: Theme.primary
                    }
                    VTonalButton {
                        objectName: "composeDictation"
                        Layout.alignment: Qt.AlignLeft
                        iconName: screen.compose.listening ? "stop" : "mic"
                        text: screen.compose.listening ? "Стоп" : "Диктовка (русский)"
                        enabled: !screen.compose.busy && screen.compose.recognizerAvailable
                        onClicked: screen.compose.toggleDictation()
                    }
                    Text {
                        objectName: "composeDictationHint"
                        Layout.fillWidth: true
                        visible: !screen.compose.recognizerAvailable
                        text: "Если кнопка неактивна: разрешите микрофон в настройках телефона и перезапустите экран."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textMuted
                        font.pixelSize: 12
                    }
                    VOutlinedButton {
                        objectName: "composeCover"
                        Layout.alignment: Qt.AlignLeft
                        iconName: "image"
                        text: screen.compose.coverButtonText
                        enabled: !screen.compose.busy
                        onClicked: screen.compose.pickHero()
                    }

                    ComposerSwitchRow {
                        id: allSwitch
                        objectName: "composeAllCategories"
                        Layout.fillWidth: true
                        text: "Все категории"
                        checked: screen.compose.allCategories
                        onToggled: screen.compose.allCategories = allSwitch.checked
                    }
                    Text {
                        text: "Категории *"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: screen.compose.categoryTags
                            delegate: VChip {
                                id: chip
                                required property var modelData
                                objectName: "composeCategory_" + chip.modelData.slug
                                text: chip.modelData.label
                                checked: screen.compose.selectedCategories.indexOf(chip.modelData.slug) >= 0
                                onClicked: screen.compose.toggleCategory(chip.modelData.slug)
                            }
                        }
                    }

                    ProgressBar {
                        objectName: "composeEventsLoading"
                        Layout.fillWidth: true
                        indeterminate: true
                        visible: screen.compose.eventsStatus === PublishingComposeNewsState.Loading
                    }
                    Text {
                        objectName: "composeEventsError"
                        Layout.fillWidth: true
                        visible: screen.compose.eventsStatus === PublishingComposeNewsState.Error
                        text: screen.compose.eventsError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.error
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        visible: screen.compose.eventsStatus === PublishingComposeNewsState.Data
                        Text {
                            text: "Мероприятие (необязательно)"
                            textFormat: Text.PlainText
                            color: Theme.inputLabel
                        }
                        ComposerComboBox {
                            id: eventBox
                            objectName: "composeEvent"
                            Layout.fillWidth: true
                            enabled: !screen.compose.busy
                            model: screen.compose.eventChoices
                            textRole: "text"
                            valueRole: "value"
                            currentIndex: screen.compose.eventChoiceIndex
                            onActivated: screen.compose.linkedEventId = String(eventBox.currentValue)
                        }
                        Text {
                            text: "Связь с карточкой события"
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: Theme.bodySmallSize
                        }
                    }

                    ComposerSwitchRow {
                        id: marathonSwitch
                        objectName: "composeMarathon"
                        Layout.fillWidth: true
                        text: "Марафонная новость"
                        checked: screen.compose.marathon
                        onToggled: screen.compose.marathon = marathonSwitch.checked
                    }

                    Text {
                        text: "Статус"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                    }
                    Row {
                        spacing: 8
                        VChip {
                            objectName: "composeStatusDraft"
                            text: "Черновик"
                            checkable: false
                            checked: screen.compose.status === "draft"
                            onClicked: screen.compose.status = "draft"
                        }
                        VChip {
                            objectName: "composeStatusPublished"
                            text: "Опубликовать"
                            checkable: false
                            checked: screen.compose.status === "published"
                            onClicked: screen.compose.status = "published"
                        }
                    }

                    VCheckBox {
                        id: dzenBox
                        objectName: "composeDzen"
                        text: "Дзен (RSS)"
                        checked: screen.compose.publishToDzen
                        onToggled: screen.compose.publishToDzen = dzenBox.checked
                    }
                    Text {
                        Layout.leftMargin: 36
                        text: screen.compose.dzenSubtitle
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.bodySmallSize
                    }

                    ColumnLayout {
                        objectName: "composeSocial"
                        Layout.fillWidth: true
                        spacing: 2
                        visible: !screen.compose.editing
                        Text {
                            text: "Публикация в соцсети"
                            textFormat: Text.PlainText
                            color: Theme.textTitle
                            font.pixelSize: Theme.bodyLargeSize
                            font.weight: Font.DemiBold
                        }
                        VCheckBox {
                            id: vkBox
                            objectName: "composeSocialVk"
                            text: "ВК — Brakmoor (@brakmoor)"
                            checked: screen.compose.socialVk
                            onToggled: screen.compose.socialVk = vkBox.checked
                        }
                        Text { Layout.leftMargin: 36; text: "Все новости"; textFormat: Text.PlainText; color: Theme.textMuted; font.pixelSize: Theme.bodySmallSize }
                        VCheckBox {
                            id: vkRallyBox
                            objectName: "composeSocialVkRally"
                            text: "ВК — Kelvro (@kelvro_rally)"
                            checked: screen.compose.socialVkRally
                            onToggled: screen.compose.socialVkRally = vkRallyBox.checked
                        }
                        Text { Layout.leftMargin: 36; text: "Только при отметке этого пункта"; textFormat: Text.PlainText; color: Theme.textMuted; font.pixelSize: Theme.bodySmallSize }
                        VCheckBox {
                            id: telegramBox
                            objectName: "composeSocialTelegram"
                            text: "Telegram"
                            checked: screen.compose.socialTelegram
                            onToggled: screen.compose.socialTelegram = telegramBox.checked
                        }
                        VCheckBox {
                            id: maxBox
                            objectName: "composeSocialMax"
                            text: "MAX"
                            checked: screen.compose.socialMax
                            onToggled: screen.compose.socialMax = maxBox.checked
                        }
                        ComposerSwitchRow {
                            id: urgentSwitch
                            objectName: "composeUrgent"
                            Layout.fillWidth: true
                            text: "Срочно"
                            checked: screen.compose.urgent
                            onToggled: screen.compose.urgent = urgentSwitch.checked
                        }
                    }

                    Text {
                        text: "Текст новости"
                        textFormat: Text.PlainText
                        color: Theme.textTitle
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                    // A body the visual editor cannot carry is its Markdown source: no formatting
                    // from the toolbar, and the text is saved as written.
                    VCard {
                        objectName: "composeBodySourceNotice"
                        Layout.fillWidth: true
                        visible: screen.compose.bodyFallback
                        implicitHeight: sourceNoticeText.implicitHeight + 20
                        border.color: Theme.primary

                        Text {
                            id: sourceNoticeText
                            objectName: "composeBodySourceNoticeText"
                            anchors.fill: parent
                            anchors.margins: 10
                            text: "Визуальный редактор не передаёт часть разметки этого текста (таблицу, HTML, разделитель, вложенную цитату или список), поэтому текст открыт как исходный Markdown. Правьте разметку прямо в тексте: он сохранится так, как написан."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyMediumSize
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: toolbar.height
                        // The rows wrap at the width and stand centred in it.
                        ComposerToolbar {
                            id: toolbar
                            x: Math.max(0, (parent.width - toolbar.childrenRect.width) / 2)
                            width: parent.width
                            enabled: !screen.compose.bodyFallback
                            editor: screen.compose.editor
                            onImageRequested: screen.compose.pickInlineImage()
                        }
                    }
                    Rectangle {
                        objectName: "composeBodyFrame"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 280
                        color: Theme.inputFill
                        radius: 6
                        border.width: bodyEdit.activeFocus ? 2 : 1
                        border.color: bodyEdit.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder

                        Flickable {
                            id: bodyFlick
                            anchors.fill: parent
                            anchors.margins: 8
                            contentWidth: width
                            contentHeight: bodyEdit.contentHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar {}

                            function ensureVisible(r) {
                                if (bodyFlick.contentY >= r.y)
                                    bodyFlick.contentY = r.y
                                else if (bodyFlick.contentY + bodyFlick.height <= r.y + r.height)
                                    bodyFlick.contentY = r.y + r.height - bodyFlick.height
                            }

                            TextEdit {
                                id: bodyEdit
                                objectName: "composeBody"
                                width: bodyFlick.width
                                height: Math.max(bodyEdit.contentHeight, bodyFlick.height)
                                textFormat: TextEdit.RichText
                                wrapMode: TextEdit.Wrap
                                selectByMouse: true
                                persistentSelection: true
                                color: Theme.textBody
                                selectionColor: Theme.primary
                                selectedTextColor: Theme.onPrimary
                                font.pixelSize: Theme.bodyLargeSize
                                onCursorRectangleChanged: bodyFlick.ensureVisible(bodyEdit.cursorRectangle)
                                onActiveFocusChanged: {
                                    if (bodyEdit.activeFocus)
                                        screen.compose.dictationTarget = PublishingComposeNewsState.Body
                                }
                                Component.onCompleted: screen.compose.editor.textDocument = bodyEdit.textDocument
                                Keys.onPressed: function(event) {
                                    if (event.matches(StandardKey.Paste) && screen.compose.pasteImage()) {
                                        event.accepted = true
                                    } else if ((event.modifiers & Qt.ControlModifier) && !screen.compose.bodyFallback) {
                                        if (event.key === Qt.Key_B) { screen.compose.editor.toggleBold(); event.accepted = true }
                                        else if (event.key === Qt.Key_I) { screen.compose.editor.toggleItalic(); event.accepted = true }
                                        else if (event.key === Qt.Key_U) { screen.compose.editor.toggleUnderline(); event.accepted = true }
                                        else if (event.key === Qt.Key_Z && (event.modifiers & Qt.ShiftModifier)) { screen.compose.editor.redo(); event.accepted = true }
                                        else if (event.key === Qt.Key_Z) { screen.compose.editor.undo(); event.accepted = true }
                                    }
                                }
                            }
                        }
                        DropArea {
                            objectName: "composeBodyDrop"
                            anchors.fill: parent
                            onDropped: function(drop) {
                                if (drop.hasUrls && screen.compose.dropImages(drop.urls))
                                    drop.acceptProposedAction()
                            }
                        }
                    }
                    Binding { target: screen.compose.editor; property: "cursorPosition"; value: bodyEdit.cursorPosition }
                    Binding { target: screen.compose.editor; property: "selectionStart"; value: bodyEdit.selectionStart }
                    Binding { target: screen.compose.editor; property: "selectionEnd"; value: bodyEdit.selectionEnd }

                    VFilledButton {
                        objectName: "composeSave"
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
                objectName: "composePreview"
                contentWidth: width
                contentHeight: previewText.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Text {
                    id: previewText
                    objectName: "composePreviewText"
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

        // While busy: a translucent dark layer that blocks input, with a progress indicator. It
        // takes the keyboard focus too (keys typed meanwhile are dropped) and gives it back after.
        Rectangle {
            id: busyLayer
            objectName: "composeBusyLayer"
            anchors.fill: parent
            visible: screen.compose.busy
            color: "#66000000"
            property Item focusBefore: null
            onVisibleChanged: {
                if (busyLayer.visible) {
                    busyLayer.focusBefore = busyLayer.Window.activeFocusItem
                    busyLayer.forceActiveFocus()
                } else if (busyLayer.focusBefore) {
                    busyLayer.focusBefore.forceActiveFocus()
                    busyLayer.focusBefore = null
                }
            }
            Keys.onShortcutOverride: event => event.accepted = true
            Keys.onPressed: event => event.accepted = true
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
                onWheel: function(wheel) { wheel.accepted = true }
            }
            VSpinner {
                anchors.centerIn: parent
                width: 36
                height: 36
            }
        }
    }
}
