import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Settings

// The about page (route "/about"): the installed version and build, the optional release manifest
// of the build with its comparison, and the notes on push messages and media uploads.
Rectangle {
    id: screen
    objectName: "aboutAppScreen"

    property RouterPage routePage
    property AboutAppScreenState about: AboutAppScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    VAppBar {
        id: appBar
        objectName: "aboutAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "О приложении"
        backVisible: true
        backObjectName: "aboutBackArrow"
        scrollBody: page
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "aboutProgress"
        anchors.centerIn: parent
        visible: !screen.about.loaded
    }

    Flickable {
        id: page
        objectName: "aboutList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.about.loaded
        clip: true
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(page.width, 760)
            x: (page.width - width) / 2
            topPadding: 8
            spacing: 4

            AboutRow {
                objectName: "aboutVersionRow"
                width: column.width
                iconName: "info"
                title: "Версия и сборка"
                subtitle: screen.about.versionSubtitle
            }

            Rectangle { width: column.width; height: 1; color: Theme.divider }

            AboutRow {
                objectName: "aboutManifestRow"
                width: column.width
                iconName: "description"
                title: "Release manifest"
                subtitle: screen.about.manifestRowSubtitle
            }

            Text {
                objectName: "aboutManifestError"
                x: 16
                width: column.width - 32
                visible: text !== ""
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMediumSize
                textFormat: Text.PlainText
                text: screen.about.manifestError !== "" ? "Ошибка загрузки манифеста: " + screen.about.manifestError : ""
            }

            TextEdit {
                objectName: "aboutManifestJson"
                x: 16
                width: column.width - 32
                visible: screen.about.manifestShown
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.textBody
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Theme.bodySmallSize
                textFormat: TextEdit.PlainText
                text: screen.about.manifestText
            }

            AboutRow {
                objectName: "aboutComparisonRow"
                width: column.width
                visible: screen.about.comparisonShown
                iconName: "compare_arrows"
                title: "Сравнение с latest_version"
                subtitle: screen.about.comparisonText
            }

            Rectangle { width: column.width; height: 1; color: Theme.divider }

            AboutRow {
                objectName: "aboutPushRow"
                width: column.width
                iconName: "notifications"
                title: "Push (FCM)"
                subtitle: "Полноценные push требуют Firebase (google-services / Apple) и серверных триггеров. В этом репозитории только клиент Directus+Supabase — подключение FCM оставлено отдельной задачей."
            }

            AboutRow {
                objectName: "aboutMediaRow"
                width: column.width
                iconName: "cloud_upload"
                title: "Медиа и S3"
                subtitle: "Файлы попадают в Directus только по подписанным адресам (presigned URL), которые выдаёт ваш собственный сервер; статического токена Directus в приложении нет. После загрузки сохраняется id файла в Directus."
            }
        }
    }
}
