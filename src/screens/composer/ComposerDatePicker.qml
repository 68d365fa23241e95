import QtQuick
import Verta.Controls
import Verta.Screens.Composer

// A date picker dialog: a month of days with the previous and next month, limited to
// `firstDay`..`lastDay` (texts "yyyy-MM-dd"). openAt(day) opens it at that day's month; a chosen
// day emits picked(day) and closes; "Отмена" and Escape close without a choice.
VDialog {
    id: picker
    objectName: "composerDatePicker"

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

    title: picker.monthNames[picker.shownMonth] + " " + picker.shownYear
    acceptText: ""
    rejectText: "Отмена"
    width: 360

    // The month is its own item: an object assigned inline carries no id, so the assignment stays
    // deferred and replaces the dialog's message cleanly.
    contentItem: ComposerCalendar {
        objectName: "composerCalendar"
        shownYear: picker.shownYear
        shownMonth: picker.shownMonth
        startDay: picker.startDay
        firstDay: picker.firstDay
        lastDay: picker.lastDay
        onStepped: (months) => picker.step(months)
        onChosen: (day) => {
            picker.picked(day)
            picker.close()
        }
    }
}
