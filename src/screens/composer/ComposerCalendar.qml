pragma ComponentBehavior: Bound

import QtQuick
import Verta.Theme
import Verta.Controls

// One month of days, Monday first, with the previous and next month; only the days within
// `firstDay`..`lastDay` (texts "yyyy-MM-dd") can be chosen, `startDay` is marked. chosen(day) for
// a day, stepped(months) for the month arrows. The date picker's content.
Column {
    id: calendar

    property int shownYear: 2000
    property int shownMonth: 0 // 0..11
    property string startDay
    property string firstDay
    property string lastDay

    signal chosen(string day)
    signal stepped(int months)

    function isoOf(d) {
        return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-"
               + String(d.getDate()).padStart(2, "0")
    }
    // Monday-first offset of the month's first day.
    readonly property int lead: (new Date(calendar.shownYear, calendar.shownMonth, 1).getDay() + 6) % 7

    spacing: 8

    Row {
        spacing: 8
        VIconButton {
            objectName: "composerDatePrevMonth"
            iconName: "chevron_left"
            toolTipText: "Предыдущий месяц"
            onClicked: calendar.stepped(-1)
        }
        VIconButton {
            objectName: "composerDateNextMonth"
            iconName: "chevron_right"
            toolTipText: "Следующий месяц"
            onClicked: calendar.stepped(1)
        }
    }
    Grid {
        columns: 7
        spacing: 2
        Repeater {
            model: ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"]
            delegate: Text {
                id: head
                required property string modelData
                width: 44
                horizontalAlignment: Text.AlignHCenter
                text: head.modelData
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
        }
        Repeater {
            model: 42
            delegate: Item {
                id: cell
                required property int index
                readonly property var day: new Date(calendar.shownYear, calendar.shownMonth, cell.index - calendar.lead + 1)
                readonly property string iso: calendar.isoOf(cell.day)
                readonly property bool inMonth: cell.day.getMonth() === calendar.shownMonth
                width: 44
                height: 36
                VTextButton {
                    id: dayButton
                    objectName: "composerDay_" + cell.iso
                    anchors.fill: parent
                    visible: cell.inMonth
                    enabled: cell.iso >= calendar.firstDay && cell.iso <= calendar.lastDay
                    text: String(cell.day.getDate())
                    leftPadding: 0
                    rightPadding: 0
                    labelColor: !dayButton.enabled ? Theme.buttonDisabledForeground
                                         : cell.iso === calendar.startDay ? Theme.primary : Theme.textBody
                    onClicked: calendar.chosen(cell.iso)
                }
            }
        }
    }
}
