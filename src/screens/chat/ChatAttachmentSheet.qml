import QtQuick
import Verta.Controls

// The attachment sheet: "Фото" answers "image", "PDF" answers "pdf" (chosen(kind)); dismissing
// the sheet answers nothing.
VBottomSheet {
    id: sheet
    objectName: "chatAttachmentSheet"

    signal chosen(string kind)

    contentItem: Column {
        spacing: 4
        VListTile {
            objectName: "chatAttachPhoto"
            width: parent.width
            title: "Фото"
            leading: Component {
                Image {
                    source: "qrc:/Verta/ChatScreens/icons/photo.svg"
                    sourceSize.width: 24
                    sourceSize.height: 24
                }
            }
            onClicked: {
                sheet.close()
                sheet.chosen("image")
            }
        }
        VListTile {
            objectName: "chatAttachPdf"
            width: parent.width
            title: "PDF"
            leading: Component {
                Image {
                    source: "qrc:/Verta/ChatScreens/icons/pdf.svg"
                    sourceSize.width: 24
                    sourceSize.height: 24
                }
            }
            onClicked: {
                sheet.close()
                sheet.chosen("pdf")
            }
        }
    }
}
