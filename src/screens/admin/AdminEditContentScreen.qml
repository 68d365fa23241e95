pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The administration editor of one news item or event ("/admin/content/<entity>/edit/<id>"):
// the tab "Поля" with the form and "Сохранить", and the rendered Markdown tab beside it. Closes
// with the result true after a save.
Rectangle {
    id: screen
    objectName: "adminEditContentScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property AdminEditContentState editor: AdminEditContentState {
        entity: screen.routeArguments.entity !== undefined ? String(screen.routeArguments.entity) : "news"
        itemId: screen.routeArguments.id !== undefined ? String(screen.routeArguments.id) : ""
    }
    property bool previewShown: false

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.editor
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onSaved() {
            if (screen.routePage)
                screen.routePage.close(true)
        }
    }

    VAppBar {
        id: appBar
        scrollBody: form.visible ? form : preview
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.editor.title
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "adminEditLoading"
        anchors.centerIn: parent
        visible: screen.editor.loading
    }

    Row {
        id: tabs
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.topMargin: 8
        spacing: 8
        visible: !screen.editor.loading
        VChip {
            objectName: "adminTabFields"
            text: "Поля"
            checkable: false
            checked: !screen.previewShown
            onClicked: screen.previewShown = false
        }
        VChip {
            objectName: "adminTabPreview"
            text: screen.editor.isNews ? "Предпросмотр" : "Описание MD"
            checkable: false
            checked: screen.previewShown
            onClicked: screen.previewShown = true
        }
    }

    Flickable {
        id: form
        objectName: "adminEditForm"
        anchors.top: tabs.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.editor.loading && !screen.previewShown
        readonly property bool wide: form.width >= 900
        readonly property real contentW: Math.min(form.width - 32, form.wide ? 1040 : 760)
        contentWidth: width
        contentHeight: Math.max(column.y + column.height, settings.y + settings.height) + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A narrow window stacks the form and scrolls it; the wheel over a text area scrolls that
        // area, so the bar is the way past it.
        ScrollBar.vertical: ScrollBar {
            objectName: "adminEditScrollBar"
        }

        // Wide windows: the texts on the left, the settings and "Сохранить" on the right, so the
        // whole form fits the window; narrow ones stack the two.
        Column {
            id: column
            x: (form.width - form.contentW) / 2
            y: 8
            width: form.wide ? Math.round((form.contentW - 24) * 0.6) : form.contentW
            spacing: 12

            Text {
                objectName: "adminEditError"
                width: column.width
                visible: screen.editor.errorText !== ""
                text: screen.editor.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMediumSize
            }
            // The item could not be read: read it again.
            VOutlinedButton {
                objectName: "retryButton"
                visible: screen.editor.errorText !== "" && !screen.editor.loaded
                text: "Повторить"
                onClicked: screen.editor.reload()
            }
            VTextField {
                objectName: "adminFieldTitle"
                width: column.width
                label: screen.editor.isNews ? "Заголовок" : "Название"
                text: screen.editor.itemTitle
                onTextChanged: screen.editor.itemTitle = text
            }
            VTextArea {
                objectName: "adminFieldExcerpt"
                width: column.width
                visible: screen.editor.isNews
                label: "Анонс"
                minLines: 3
                maxLines: 3
                text: screen.editor.excerpt
                onTextChanged: screen.editor.excerpt = text
            }
            VTextArea {
                objectName: "adminFieldContent"
                width: column.width
                visible: screen.editor.isNews
                label: "Текст (Markdown)"
                minLines: 6
                maxLines: 14
                text: screen.editor.content
                onTextChanged: screen.editor.content = text
            }
            VTextField {
                objectName: "adminFieldLocation"
                width: column.width
                visible: !screen.editor.isNews
                label: "Место"
                text: screen.editor.location
                onTextChanged: screen.editor.location = text
            }
            VTextArea {
                objectName: "adminFieldDescription"
                width: column.width
                visible: !screen.editor.isNews
                label: "Описание (Markdown)"
                minLines: 10
                maxLines: 10
                text: screen.editor.description
                onTextChanged: screen.editor.description = text
            }
        }

        Column {
            id: settings
            x: form.wide ? column.x + column.width + 24 : column.x
            y: form.wide ? 8 : column.y + column.height + 12
            width: form.wide ? form.contentW - column.width - 24 : form.contentW
            spacing: 12

            VTextField {
                objectName: "adminFieldEventId"
                width: settings.width
                visible: screen.editor.isNews
                label: "ID мероприятия"
                inputMethodHints: Qt.ImhDigitsOnly
                text: screen.editor.eventIdText
                onTextChanged: screen.editor.eventIdText = text
            }
            Text {
                width: settings.width
                visible: screen.editor.isNews
                text: "Категория"
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
            Flow {
                width: settings.width
                visible: screen.editor.isNews
                spacing: 8
                Repeater {
                    model: screen.editor.categoryLabels
                    VChip {
                        id: categoryChip
                        required property string modelData
                        required property int index
                        objectName: "adminCategory_" + categoryChip.index
                        text: categoryChip.modelData
                        checkable: false
                        checked: screen.editor.categoryIndex === categoryChip.index
                        onClicked: screen.editor.categoryIndex = categoryChip.index
                    }
                }
            }
            VListTile {
                objectName: "adminDateFrom"
                width: settings.width
                visible: !screen.editor.isNews
                title: "Дата начала"
                subtitle: screen.editor.dateFromText
                onClicked: {
                    datePicker.forEnd = false
                    datePicker.startDay = screen.editor.pickerStart(false)
                    datePicker.openAt(datePicker.startDay)
                }
            }
            VListTile {
                objectName: "adminDateTo"
                width: settings.width
                visible: !screen.editor.isNews
                title: "Дата окончания"
                subtitle: screen.editor.dateToText
                onClicked: {
                    datePicker.forEnd = true
                    datePicker.startDay = screen.editor.pickerStart(true)
                    datePicker.openAt(datePicker.startDay)
                }
            }
            VSwitch {
                objectName: "adminFieldMarathon"
                width: settings.width
                visible: screen.editor.isNews
                text: "Марафон"
                checked: screen.editor.marathon
                onToggled: screen.editor.marathon = checked
            }
            VSwitch {
                objectName: "adminFieldFeatured"
                width: settings.width
                text: screen.editor.isNews ? "В подборке «Избранное»" : "Избранное"
                checked: screen.editor.featured
                onToggled: screen.editor.featured = checked
            }
            Row {
                spacing: 8
                VChip {
                    objectName: "adminStatusDraft"
                    text: "Черновик"
                    checkable: false
                    checked: !screen.editor.published
                    onClicked: screen.editor.published = false
                }
                VChip {
                    objectName: "adminStatusPublished"
                    text: "Опубликовано"
                    checkable: false
                    checked: screen.editor.published
                    onClicked: screen.editor.published = true
                }
            }
            VFilledButton {
                objectName: "adminEditSave"
                width: settings.width
                text: screen.editor.saving ? "Сохранение…" : "Сохранить"
                enabled: screen.editor.canSave
                onClicked: screen.editor.save()
            }
        }
    }

    Flickable {
        id: preview
        objectName: "adminEditPreview"
        anchors.top: tabs.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.editor.loading && screen.previewShown
        contentWidth: width
        contentHeight: previewText.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Text {
            id: previewText
            objectName: "adminPreviewText"
            x: 16
            y: 8
            width: preview.width - 32
            text: screen.editor.previewMarkdown
            textFormat: Text.MarkdownText
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            onLinkActivated: (link) => {
                if (/^(https?:|mailto:)/i.test(link))
                    Qt.openUrlExternally(link)
            }
        }
    }

    AdminDatePicker {
        id: datePicker
        property bool forEnd: false
        firstDay: screen.editor.pickerFirstDay()
        lastDay: screen.editor.pickerLastDay()
        onPicked: (day) => screen.editor.setDay(datePicker.forEnd, day)
    }
}
