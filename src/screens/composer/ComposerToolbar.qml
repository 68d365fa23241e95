pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Theme
import Verta.Controls
import Verta.Screens.Composer

// The body editor's toolbar, in groups: undo and redo; character formats, colours and clearing;
// the image; the heading style; lists and code block; quote and indent; link and video. It acts
// on `editor`; the image button asks the screen through imageRequested().
Flow {
    id: bar
    objectName: "composerToolbar"

    required property RichTextEditor editor
    property bool imagesEnabled: true

    signal imageRequested()

    spacing: 2

    component Divider: Rectangle {
        width: 1
        height: 28
        y: 3
        color: Theme.divider
    }

    ComposerToolButton { objectName: "composerUndo"; text: "Отменить"; iconName: "undo"; enabled: bar.editor.canUndo; onClicked: bar.editor.undo() }
    ComposerToolButton { objectName: "composerRedo"; text: "Повторить"; iconName: "redo"; enabled: bar.editor.canRedo; onClicked: bar.editor.redo() }
    Divider {}
    ComposerToolButton { objectName: "composerBold"; text: "Жирный"; iconName: "format_bold"; on: bar.editor.bold; onClicked: bar.editor.toggleBold() }
    ComposerToolButton { objectName: "composerItalic"; text: "Курсив"; iconName: "format_italic"; on: bar.editor.italic; onClicked: bar.editor.toggleItalic() }
    ComposerToolButton { objectName: "composerUnderline"; text: "Подчёркнутый"; iconName: "format_underlined"; on: bar.editor.underline; onClicked: bar.editor.toggleUnderline() }
    ComposerToolButton { objectName: "composerStrike"; text: "Зачёркнутый"; iconName: "format_strikethrough"; on: bar.editor.strike; onClicked: bar.editor.toggleStrike() }
    ComposerToolButton { objectName: "composerCode"; text: "Код"; iconName: "code"; on: bar.editor.code; onClicked: bar.editor.toggleCode() }
    ComposerToolButton {
        id: textColorButton
        objectName: "composerTextColor"
        text: "Цвет текста"
        iconName: "format_color_text"
        onClicked: { colorPopup.forBackground = false; colorPopup.open() }
    }
    ComposerToolButton {
        objectName: "composerBackground"
        text: "Цвет фона"
        iconName: "format_color_fill"
        onClicked: { colorPopup.forBackground = true; colorPopup.open() }
    }
    ComposerToolButton { objectName: "composerClearFormat"; text: "Очистить формат"; iconName: "format_clear"; onClicked: bar.editor.clearFormatting() }
    Divider {}
    ComposerToolButton { objectName: "composerImage"; text: "Изображение"; iconName: "image"; enabled: bar.imagesEnabled; onClicked: bar.imageRequested() }
    Divider {}
    ComposerComboBox {
        id: headingBox
        objectName: "composerHeading"
        // Room for the longest option, "Обычный текст", whole.
        implicitWidth: Math.max(150, headingMetrics.advanceWidth + headingBox.leftPadding + headingBox.rightPadding + 4)
        implicitHeight: 34
        font.pixelSize: Theme.bodyMediumSize
        focusPolicy: Qt.NoFocus
        optionPrefix: "composerHeadingItem_"
        model: ["Обычный текст", "Заголовок 1", "Заголовок 2", "Заголовок 3", "Заголовок 4", "Заголовок 5", "Заголовок 6"]
        currentIndex: bar.editor.headingLevel
        onActivated: function(index) { bar.editor.setHeading(index) }
        TextMetrics {
            id: headingMetrics
            font: headingBox.font
            text: "Обычный текст"
        }
    }
    Divider {}
    ComposerToolButton { objectName: "composerOrdered"; text: "Нумерованный список"; iconName: "format_list_numbered"; on: bar.editor.listKind === "ordered"; onClicked: bar.editor.toggleList("ordered") }
    ComposerToolButton { objectName: "composerBullet"; text: "Маркированный список"; iconName: "format_list_bulleted"; on: bar.editor.listKind === "bullet"; onClicked: bar.editor.toggleList("bullet") }
    ComposerToolButton {
        objectName: "composerCheck"
        text: "Чек-лист"
        iconName: "checklist"
        on: bar.editor.listKind === "checked" || bar.editor.listKind === "unchecked"
        onClicked: bar.editor.toggleList("check")
    }
    ComposerToolButton { objectName: "composerCodeBlock"; text: "Блок кода"; iconName: "data_object"; on: bar.editor.codeBlock; onClicked: bar.editor.toggleCodeBlock() }
    Divider {}
    ComposerToolButton { objectName: "composerQuote"; text: "Цитата"; iconName: "format_quote"; on: bar.editor.quote; onClicked: bar.editor.toggleQuote() }
    ComposerToolButton { objectName: "composerIndent"; text: "Увеличить отступ"; iconName: "format_indent_increase"; onClicked: bar.editor.indent() }
    ComposerToolButton { objectName: "composerOutdent"; text: "Уменьшить отступ"; iconName: "format_indent_decrease"; onClicked: bar.editor.outdent() }
    Divider {}
    ComposerToolButton { objectName: "composerLink"; text: "Ссылка"; iconName: "link"; onClicked: { addressPopup.video = false; addressPopup.open() } }
    ComposerToolButton { objectName: "composerVideo"; text: "Видео"; iconName: "smart_display"; onClicked: { addressPopup.video = true; addressPopup.open() } }

    Popup {
        id: colorPopup
        objectName: "composerColorPopup"
        property bool forBackground: false
        y: textColorButton.height
        padding: 8
        focus: false
        Row {
            spacing: 6
            Repeater {
                model: ["#d32f2f", "#f57c00", "#fbc02d", "#388e3c", "#1976d2", "#7b1fa2", "#000000", ""]
                delegate: Rectangle {
                    id: swatch
                    required property string modelData
                    required property int index
                    objectName: "composerSwatch_" + swatch.index
                    width: 26
                    height: 26
                    radius: 13
                    color: swatch.modelData === "" ? "transparent" : swatch.modelData
                    border.width: 1
                    border.color: Theme.outline
                    VIcon {
                        anchors.centerIn: parent
                        visible: swatch.modelData === ""
                        name: "format_color_reset"
                        size: 18
                        color: Theme.textBody
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (colorPopup.forBackground)
                                bar.editor.setBackgroundColor(swatch.modelData)
                            else
                                bar.editor.setTextColor(swatch.modelData)
                            colorPopup.close()
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: addressPopup
        objectName: "composerAddressPopup"
        property bool video: false
        width: 380
        padding: 12
        modal: true
        onOpened: { addressField.text = ""; addressField.input.forceActiveFocus() }
        ColumnLayout {
            width: parent.width
            spacing: 8
            VTextField {
                id: addressField
                objectName: "composerAddressField"
                Layout.fillWidth: true
                label: addressPopup.video ? "Адрес видео" : "Адрес ссылки"
                onAccepted: addressOk.clicked()
            }
            VFilledButton {
                id: addressOk
                objectName: "composerAddressOk"
                Layout.alignment: Qt.AlignRight
                text: "OK"
                onClicked: {
                    if (addressPopup.video)
                        bar.editor.insertVideo(addressField.text)
                    else
                        bar.editor.setLink(addressField.text)
                    addressPopup.close()
                }
            }
        }
    }
}
