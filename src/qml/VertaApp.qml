import QtQuick
import QtQuick.Controls
import Verta

ApplicationWindow {
    id: window
    objectName: "vertaAppWindow"
    width: 420
    height: 800
    visible: true
    title: "Verta"
}
