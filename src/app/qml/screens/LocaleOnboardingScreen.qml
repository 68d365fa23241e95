pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Controls
import Verta.Core
import Verta.Theme

// The first-run language choice (route "/locale-setup"): a heading, a hint, the three languages
// (each titled in its own language) and the continue button. The texts are in the system
// language whatever option is marked; continuing stores the choice and the router moves on.
Rectangle {
    id: screen
    objectName: "localeOnboardingScreen"

    property LocaleOnboardingController controller: LocaleOnboardingController {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        Text {
            objectName: "localeOnboardingTitle"
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: screen.controller.title
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: Theme.titleSize
            font.weight: Theme.titleWeight
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "localeOnboardingHint"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: screen.controller.hint
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
            wrapMode: Text.Wrap
        }

        Column {
            Layout.fillWidth: true
            Layout.topMargin: 24
            Repeater {
                model: screen.controller.options
                delegate: VRadioTile {
                    id: option
                    required property var modelData
                    objectName: "localeOption_" + option.modelData.code
                    width: parent.width
                    leftPadding: 0
                    title: option.modelData.title
                    checked: screen.controller.selectedCode === option.modelData.code
                    onClicked: screen.controller.select(option.modelData.code)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        VFilledButton {
            objectName: "localeOnboardingContinue"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: screen.controller.continueLabel
            onClicked: screen.controller.continueOnboarding()
        }
    }
}
