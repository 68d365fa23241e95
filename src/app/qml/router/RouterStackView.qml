import QtQuick
import QtQuick.Controls
import Verta
import Verta.Platform

// A stack view that follows one navigator of the router: pages the navigator keeps stay alive,
// pages it removes leave, new pages are pushed. A change that arrives while a transition runs (Back
// pressed while a page is still sliding in) waits for it to end: a stack view changed in the middle
// of a transition can stay busy for good, and a busy stack view takes no input.
StackView {
    id: stack

    property RouterPageStack pages
    // The pages the view shows, bottom first, as the navigator held them at the last sync.
    property var shownPages: []
    property bool syncPending: false

    Component {
        id: pageComponent
        RouterPageItem {}
    }

    function requestSync() {
        if (busy) {
            syncPending = true
            return
        }
        sync()
    }

    function sync() {
        syncPending = false
        const count = pages ? pages.count : 0
        let common = 0
        while (common < shownPages.length && common < count && shownPages[common] === pages.pageAt(common))
            ++common
        const items = []
        const added = []
        for (let i = common; i < count; ++i) {
            const page = pages.pageAt(i)
            items.push(pageComponent, { page: page })
            added.push(page)
        }
        if (common === shownPages.length) {
            if (items.length > 0)
                push(items)
        } else if (common === 0) {
            if (items.length > 0)
                replace(null, items)
            else
                clear()
        } else {
            pop(get(common - 1), items.length > 0 ? StackView.Immediate : StackView.PopTransition)
            if (items.length > 0)
                push(items)
        }
        shownPages = shownPages.slice(0, common).concat(added)
    }

    onPagesChanged: requestSync()
    onBusyChanged: {
        if (!busy && syncPending)
            sync()
    }
    Component.onCompleted: sync()

    Connections {
        target: stack.pages
        function onChanged() { stack.requestSync() }
    }
}
