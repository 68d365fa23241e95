import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Profile
import Verta.Screens.Profile

// The member's profile (route "/profile"): the avatar and one labelled line per datum, with
// "Изменить" in the app bar and "Редактировать данные участника" below, both leading to the form.
Rectangle {
    id: screen
    objectName: "profileViewScreen"

    property RouterPage routePage
    property ProfileViewScreenState viewState: ProfileViewScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.viewState
        function onNavigate(location) { AppNavigation.router.pushFromQml(location) }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Профиль"
        backVisible: true
        backObjectName: "profileBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)

        VTextButton {
            objectName: "profileViewEditAction"
            text: "Изменить"
            labelColor: Theme.appBarForeground
            onClicked: screen.viewState.edit()
        }
    }

    Item {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "profileViewProgress"
            anchors.centerIn: parent
            visible: screen.viewState.status === ProfileViewScreenState.Status.Loading
        }
        VErrorView {
            objectName: "profileViewError"
            anchors.fill: parent
            visible: screen.viewState.status === ProfileViewScreenState.Status.Error
            message: screen.viewState.errorText
            onRetry: screen.viewState.retry()
        }
        Text {
            objectName: "profileViewMessage"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: screen.viewState.status === ProfileViewScreenState.Status.Missing
            text: "Профиль не найден"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }

        Flickable {
            id: content
            objectName: "profileViewContent"
            anchors.fill: parent
            visible: screen.viewState.status === ProfileViewScreenState.Status.Profile
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: column
                x: Math.max(16, (content.width - 720) / 2)
                y: 16
                width: Math.min(content.width - 32, 720)
                spacing: 12

                ProfileAvatar {
                    objectName: "profileViewAvatar"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 8
                    visible: screen.viewState.avatarUrl !== ""
                    diameter: 96
                    source: screen.viewState.avatarUrl
                }

                Repeater {
                    model: screen.viewState.rows
                    delegate: Column {
                        id: line
                        required property var modelData
                        objectName: "profileViewRow_" + modelData.key
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "profileViewLabel"
                            width: parent.width
                            text: line.modelData.label
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: 12
                        }
                        Text {
                            objectName: "profileViewValue"
                            width: parent.width
                            text: line.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            color: Theme.textBody
                            font.pixelSize: 16
                        }
                    }
                }

                VFilledButton {
                    objectName: "profileViewEditButton"
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    iconName: "edit"
                    text: "Редактировать данные участника"
                    onClicked: screen.viewState.edit()
                }
            }
        }
    }
}
