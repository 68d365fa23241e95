import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Controls

// Shown instead of the application when the launch could not configure it. A minimal
// application of its own: the toolkit's default look, English (US) only, no buttons.
ApplicationWindow {
    id: window
    objectName: "startupErrorWindow"
    property string errorText: ""

    width: 480
    height: 720
    visible: true
    title: "ПО VERTA"
    // Qt 6.4 describes no QLocale type to the QML tools; the property and Qt.locale() are sound.
    locale: Qt.locale("en_US") // qmllint disable type

    header: ToolBar {
        Label {
            objectName: "startupErrorAppBarTitle"
            text: "ПО VERTA"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            font.pixelSize: 20
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16

            Item { Layout.preferredHeight: 24 }

            VIcon {
                objectName: "startupErrorIcon"
                name: "settings"
                size: 72
                color: window.palette.windowText
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "startupErrorHeading"
                text: "Нужно настроить запуск приложения"
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            Label {
                objectName: "startupErrorMessage"
                text: window.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            Label {
                objectName: "startupErrorRunHint"
                text: "Для Web-проверки запустите:"
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            Rectangle {
                color: "#f1f1f1"
                radius: 6
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                implicitHeight: instructions.implicitHeight + 24

                TextEdit {
                    id: instructions
                    objectName: "startupErrorInstructions"
                    anchors.fill: parent
                    anchors.margins: 12
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 13
                    text: "cd verta\n"
                        + "cmake -S . -B build -G Ninja \\\n"
                        + "  -DSUPABASE_URL=https://<host>/supabase \\\n"
                        + "  -DSUPABASE_ANON_KEY=<anon key> \\\n"
                        + "  -DDIRECTUS_URL=https://<host>\n"
                        + "cmake --build build\n"
                        + "./build/src/verta\n\n"
                        + "# or keep the values in a local settings file:\n"
                        + "cp cmake/local-settings.example.cmake cmake/local-settings.cmake\n"
                        + "# fill in the real SUPABASE_URL, SUPABASE_ANON_KEY and DIRECTUS_URL, then\n"
                        + "cmake -S . -B build -G Ninja -C cmake/local-settings.cmake"
                }
            }
            Label {
                objectName: "startupErrorKeyNote"
                text: "SUPABASE_ANON_KEY является публичным ключом и защищается RLS. DIRECTUS_STATIC_TOKEN в клиент не передаётся."
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
