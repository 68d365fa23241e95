import QtQuick
import Verta.Theme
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
                VIcon {
                    name: "photo"
                    color: Theme.textMuted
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
                VIcon {
                    name: "picture_as_pdf"
                    color: Theme.textMuted
                }
            }
            onClicked: {
                sheet.close()
                sheet.chosen("pdf")
            }
        }
    }
}
