import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Screens.News

// A news body: Markdown (bare addresses made links) as selectable text in the theme's sizes.
// A tapped link is handled by the renderer: opened by the desktop for http, https and mailto,
// otherwise named in a snack bar.
TextEdit {
    id: body
    objectName: "newsMarkdownBody"

    property string markdown: ""
    property alias renderer: renderer

    NewsMarkdownRenderer {
        id: renderer
        markdown: body.markdown
        bodyPixelSize: Theme.bodyLargeSize
        headingPixelSizes: [24, 22, 16]
        linkColor: Theme.primary
        onMessage: (text, durationMs) => AppNavigation.rootNavigator.showSnackBarText(text, durationMs)
    }

    text: renderer.html
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: Theme.textBody
    selectionColor: Theme.primary
    selectedTextColor: Theme.onPrimary
    font.pixelSize: Theme.bodyLargeSize
    onLinkActivated: (link) => renderer.activateLink(link)

    HoverHandler {
        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
