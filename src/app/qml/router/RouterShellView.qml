import QtQuick
import Verta
import Verta.Platform

// The shell page's view: its branch's own navigator, shown unchanged.
Item {
    id: shell
    objectName: "routerShellView"

    property RouterPage routePage

    RouterStackView {
        objectName: "routerBranchStack"
        anchors.fill: parent
        pages: shell.routePage ? shell.routePage.branch : null
    }
}
