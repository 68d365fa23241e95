pragma ComponentBehavior: Bound

import QtQuick
import Verta.Theme
import Verta.Controls

// A date picker dialog: a month of days with the previous and next month, limited to
// `firstDay`..`lastDay` (texts "yyyy-MM-dd"). Opens at `startDay`; a chosen day emits
// picked(day) and closes; "Отмена" and Escape close without a choice.
VDialog {
    id: picker
    objectName: "adminDatePickerDialog"

    property string startDay
    property string firstDay
    property string lastDay
    property int shownYear: 2000
    property int shownMonth: 0 // 0..11

    signal picked(string day)

    function isoOf(d) {
        return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-"
               + String(d.getDate()).padStart(2, "0")
    }
    function openAt(day) {
        const parts = day.split("-")
        picker.shownYear = Number(parts[0])
        picker.shownMonth = Number(parts[1]) - 1
        picker.open()
    }
    function step(months) {
        const m = picker.shownYear * 12 + picker.shownMonth + months
        const first = picker.isoOf(new Date(Math.floor(m / 12), m % 12, 1))
        const lastOfMonth = picker.isoOf(new Date(Math.floor(m / 12), m % 12 + 1, 0))
        if (lastOfMonth < picker.firstDay || first > picker.lastDay)
            return
        picker.shownYear = Math.floor(m / 12)
        picker.shownMonth = m % 12
    }

    readonly property var monthNames: ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
        "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"]
    // Monday-first offset of the month's first day.
    readonly property int lead: (new Date(picker.shownYear, picker.shownMonth, 1).getDay() + 6) % 7

    title: picker.monthNames[picker.shownMonth] + " " + picker.shownYear
    acceptText: ""
    rejectText: "Отмена"
    // One day of the month shown; its own component so that its id stays out of the deferred
    // contentItem below.
    component DayCell: VTextButton {
        id: cell
        required property int index
        readonly property var day: new Date(picker.shownYear, picker.shownMonth, cell.index - picker.lead + 1)
        readonly property string iso: picker.isoOf(cell.day)
        readonly property bool inMonth: cell.day.getMonth() === picker.shownMonth
        // Days of the neighbouring months keep their place in the grid (so each day stands under
        // its weekday) but are neither shown nor pressable.
        objectName: cell.inMonth ? "adminDay_" + cell.iso : ""
        width: 40
        opacity: cell.inMonth ? 1 : 0
        enabled: cell.inMonth && cell.iso >= picker.firstDay && cell.iso <= picker.lastDay
        text: String(cell.day.getDate())
        leftPadding: 0
        labelColor: !cell.enabled ? Theme.buttonDisabledForeground
                                  : cell.iso === picker.startDay ? Theme.primary : Theme.textBody
        onClicked: {
            picker.picked(cell.iso)
            picker.close()
        }
    }

    // The month is the dialog's own contentItem: a child declared inside a dialog would land in
    // the dialog's replaced default content and never be shown.
    contentItem: Column {
        objectName: "adminDatePicker"
        spacing: 8
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            VIconButton {
                objectName: "adminDatePrevMonth"
                iconName: "chevron_left"
                toolTipText: "Предыдущий месяц"
                onClicked: picker.step(-1)
            }
            VIconButton {
                objectName: "adminDateNextMonth"
                iconName: "chevron_right"
                toolTipText: "Следующий месяц"
                onClicked: picker.step(1)
            }
        }
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 7
            spacing: 2
            Repeater {
                model: ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"]
                Text {
                    required property string modelData
                    width: 40
                    text: modelData
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodySmallSize
                }
            }
            Repeater {
                model: 42
                DayCell {}
            }
        }
    }
}
