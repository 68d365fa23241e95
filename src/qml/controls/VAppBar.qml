import QtQuick
import Verta.Theme

// The kit's app bar: the page's title in the theme's app-bar colours, after a back arrow when the
// page shows one (`backVisible`; clicking it emits backClicked), and before the page's actions:
// the items put inside the bar line up at its end, and the title elides before them. A screen
// whose tests look for its arrow or title by name gives them its own (`backObjectName`,
// `titleObjectName`). It lies flat, and takes elevation 1 (a shadow under its lower edge) while the
// page's content is scrolled under it: the page gives the bar its scrolling body (`scrollBody`: a
// Flickable, or an item holding it, where the first shown Flickable that scrolls down is taken, one
// loaded later included), or says so itself (`scrolledUnder`).
Rectangle {
    id: bar

    property string title
    property bool backVisible: false
    property Item scrollBody: null
    readonly property Flickable flickable: bar.verticalFlickableIn(bar.scrollBody)
    // Scrolled away from the beginning (at rest there contentY is originY less the top margin);
    // pulling past the beginning is no scrolling under.
    property bool scrolledUnder: flickable !== null && flickable.visible
                                 && flickable.contentY - flickable.originY + flickable.topMargin > 0.5
    readonly property int elevation: scrolledUnder ? 1 : 0
    property string backObjectName: "appBarBackArrow"
    // The leading button's icon and tool tip: the back arrow, or another (a menu) for a page that
    // leads elsewhere from there.
    property string backIconName: "arrow_back"
    property string backToolTip: "Назад"
    property string titleObjectName: "appBarTitle"
    default property alias actions: actionRow.data

    signal backClicked()

    function scrollsDown(item: Flickable): bool {
        if (item.flickableDirection === Flickable.VerticalFlick
                || item.flickableDirection === Flickable.HorizontalAndVerticalFlick)
            return true
        if (item.flickableDirection === Flickable.HorizontalFlick)
            return false
        if (item instanceof ListView)
            return (item as ListView).orientation === ListView.Vertical
        if (item instanceof GridView)
            return (item as GridView).flow === GridView.FlowLeftToRight
        return item.contentWidth <= item.width + 0.5
    }

    function verticalFlickableIn(item: Item): Flickable {
        if (item === null || !item.visible)
            return null
        if (item instanceof Flickable && bar.scrollsDown(item as Flickable))
            return item as Flickable
        const children = item instanceof Flickable ? (item as Flickable).contentItem.children : item.children
        for (let i = 0; i < children.length; ++i) {
            const found = bar.verticalFlickableIn(children[i])
            if (found !== null)
                return found
        }
        return null
    }

    implicitHeight: 56
    color: Theme.appBarBackground
    z: 1

    Rectangle {
        objectName: "appBarShadow"
        anchors.top: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 4
        visible: bar.elevation > 0
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.28) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    VIconButton {
        id: backArrow
        objectName: bar.backObjectName
        visible: bar.backVisible
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        iconName: bar.backIconName
        iconColor: Theme.appBarForeground
        toolTipText: bar.backToolTip
        onClicked: bar.backClicked()
    }
    Text {
        objectName: bar.titleObjectName
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: bar.backVisible ? backArrow.right : parent.left
        anchors.right: actionRow.width > 0 ? actionRow.left : parent.right
        anchors.leftMargin: bar.backVisible ? 4 : 16
        anchors.rightMargin: 16
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
