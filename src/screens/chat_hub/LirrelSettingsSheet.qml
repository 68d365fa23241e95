pragma ComponentBehavior: Bound

import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.ChatHub

// The member's Lirrel settings: how other members' names are shown and how chats, incoming calls
// and meeting invitations notify. show() opens it at 82 % of the window's height; its handle drags
// it between 45 % and 95 %. Each choice is written at once (no save button); closing it neither
// saves nor undoes anything.
VBottomSheet {
    id: sheet
    objectName: "lirrelSettingsSheet"

    property LirrelSettingsSheetState settings: null
    property real heightFraction: 0.82
    readonly property real windowHeight: parent ? parent.height : 0

    height: windowHeight * heightFraction
    topPadding: 32

    function show() {
        sheet.heightFraction = 0.82
        sheet.y = sheet.windowHeight - sheet.height
        sheet.settings = settingsComponent.createObject(sheet) as LirrelSettingsSheetState
        sheet.open()
    }

    // The group's current mode name ("" while the sheet is closed).
    function current(group: int): string {
        if (!sheet.settings)
            return ""
        switch (group) {
        case LirrelSettingsSheetState.DisplayName: return sheet.settings.displayName
        case LirrelSettingsSheetState.ChatList: return sheet.settings.chatList
        case LirrelSettingsSheetState.ChatMessage: return sheet.settings.chatMessage
        case LirrelSettingsSheetState.IncomingAudio: return sheet.settings.incomingAudio
        case LirrelSettingsSheetState.IncomingVideo: return sheet.settings.incomingVideo
        case LirrelSettingsSheetState.MeetingInvite: return sheet.settings.meetingInvite
        }
        return ""
    }

    Component {
        id: settingsComponent
        LirrelSettingsSheetState {}
    }

    onClosed: {
        if (sheet.settings)
            sheet.settings.destroy()
        sheet.settings = null
    }

    // The rows top to bottom: a heading, section titles (a divider before each), subheadings and
    // the radio rows of each group with the mode each one writes.
    readonly property var rows: [
        { kind: "section", name: "Names", title: L10n.lirrelSettingsNames },
        { kind: "radio", group: LirrelSettingsSheetState.DisplayName, value: "fullName", name: "FullName",
          title: L10n.lirrelSettingsFullName },
        { kind: "radio", group: LirrelSettingsSheetState.DisplayName, value: "nickname", name: "Nickname",
          title: L10n.lirrelSettingsNickname },
        { kind: "section", name: "Chats", title: L10n.lirrelSettingsChats },
        { kind: "subheading", title: L10n.lirrelSettingsNewChat },
        { kind: "radio", group: LirrelSettingsSheetState.ChatList, value: "off", name: "ChatListOff",
          title: L10n.lirrelSettingsNoNotify },
        { kind: "radio", group: LirrelSettingsSheetState.ChatList, value: "badge", name: "ChatListBadge",
          title: L10n.lirrelSettingsBadgeOnly },
        { kind: "radio", group: LirrelSettingsSheetState.ChatList, value: "badgeAndPush", name: "ChatListBadgeAndPush",
          title: L10n.lirrelSettingsBadgeAndPush, subtitle: L10n.lirrelSettingsInBackground },
        { kind: "subheading", title: L10n.lirrelSettingsNewMessage },
        { kind: "radio", group: LirrelSettingsSheetState.ChatMessage, value: "off", name: "ChatMessageOff",
          title: L10n.lirrelSettingsOff },
        { kind: "radio", group: LirrelSettingsSheetState.ChatMessage, value: "notInChat", name: "ChatMessageNotInChat",
          title: L10n.lirrelSettingsNotInChat, subtitle: L10n.lirrelSettingsRecommended },
        { kind: "radio", group: LirrelSettingsSheetState.ChatMessage, value: "always", name: "ChatMessageAlways",
          title: L10n.lirrelSettingsAlways },
        { kind: "section", name: "Calls", title: L10n.lirrelSettingsCalls },
        { kind: "subheading", title: L10n.lirrelSettingsIncomingAudio },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingAudio, value: "off", name: "AudioOff",
          title: L10n.lirrelSettingsOff },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingAudio, value: "ring", name: "AudioRing",
          title: L10n.lirrelSettingsRing },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingAudio, value: "notifyOnly", name: "AudioNotifyOnly",
          title: L10n.lirrelSettingsNotifyOnly, subtitle: L10n.lirrelSettingsNoFullScreen },
        { kind: "subheading", title: L10n.lirrelSettingsIncomingVideo },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingVideo, value: "off", name: "VideoOff",
          title: L10n.lirrelSettingsOff },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingVideo, value: "ring", name: "VideoRing",
          title: L10n.lirrelSettingsRing },
        { kind: "radio", group: LirrelSettingsSheetState.IncomingVideo, value: "notifyOnly", name: "VideoNotifyOnly",
          title: L10n.lirrelSettingsNotifyOnly, subtitle: L10n.lirrelSettingsNoFullScreen },
        { kind: "section", name: "Meetings", title: L10n.lirrelSettingsMeetings },
        { kind: "subheading", title: L10n.lirrelSettingsMeetingInvite },
        { kind: "radio", group: LirrelSettingsSheetState.MeetingInvite, value: "off", name: "MeetingOff",
          title: L10n.lirrelSettingsOff },
        { kind: "radio", group: LirrelSettingsSheetState.MeetingInvite, value: "inApp", name: "MeetingInApp",
          title: L10n.lirrelSettingsInApp, subtitle: L10n.lirrelSettingsInAppSubtitle },
        { kind: "radio", group: LirrelSettingsSheetState.MeetingInvite, value: "push", name: "MeetingPush",
          title: L10n.lirrelSettingsPushAndDialog }
    ]

    // The sheet's content names its parts; a Templates popup has no default content to skip.
    contentItem: Item { // qmllint disable deferred-property-id
        // The handle strip above the list: dragging it up or down resizes the sheet within its
        // bounds.
        Item {
            objectName: "lirrelSettingsHandle"
            y: -sheet.topPadding
            width: parent.width
            height: sheet.topPadding

            DragHandler {
                id: resize
                target: null
                xAxis.enabled: false
                property real startFraction: 0.82
                onActiveChanged: {
                    if (resize.active)
                        resize.startFraction = sheet.heightFraction
                }
                onTranslationChanged: {
                    if (!resize.active || sheet.windowHeight <= 0)
                        return
                    const next = resize.startFraction - resize.translation.y / sheet.windowHeight
                    sheet.heightFraction = Math.max(0.45, Math.min(0.95, next))
                    // The sheet stays on the window's bottom edge as it grows or shrinks.
                    sheet.y = sheet.windowHeight - sheet.height
                }
            }
        }

        // The title stays above the rows (a list's header would be a component made outside this
        // document's context, which this Qt refuses for bound components).
        Column {
            id: heading
            width: parent.width
            bottomPadding: 8
            Text {
                objectName: "lirrelSettingsTitle"
                width: parent.width
                text: L10n.lirrelSettingsTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "lirrelSettingsSubtitle"
                width: parent.width
                text: L10n.lirrelSettingsSubtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
        }

        ListView {
            id: list
            objectName: "lirrelSettingsList"
            anchors.top: heading.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: 24
            model: sheet.rows
            // One row of `rows`: its kind decides which of the three parts is shown.
            delegate: Column {
                id: row
                required property var modelData
                width: list.width

                Column {
                    objectName: row.modelData.kind === "section" ? "lirrelSettingsSection" + row.modelData.name : ""
                    visible: row.modelData.kind === "section"
                    width: row.width
                    topPadding: 4
                    spacing: 8
                    Rectangle {
                        width: row.width
                        height: 1
                        color: Theme.divider
                    }
                    Text {
                        width: row.width
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.pixelSize: Theme.bodyLargeSize
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    visible: row.modelData.kind === "subheading"
                    width: row.width
                    topPadding: 8
                    leftPadding: 16
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodySmallSize
                    font.weight: Font.DemiBold
                }
                VRadioTile {
                    objectName: row.modelData.kind === "radio" ? "lirrelSettings" + row.modelData.name : ""
                    visible: row.modelData.kind === "radio"
                    width: row.width
                    topPadding: 4
                    bottomPadding: 4
                    title: row.modelData.title
                    subtitle: row.modelData.subtitle !== undefined ? row.modelData.subtitle : ""
                    checked: row.modelData.kind === "radio" && sheet.current(row.modelData.group) === row.modelData.value
                    onClicked: {
                        if (sheet.settings)
                            sheet.settings.choose(row.modelData.group, row.modelData.value)
                    }
                }
            }
        }
    }
}
