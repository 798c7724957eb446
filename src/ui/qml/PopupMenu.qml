import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The menus' common look: a white rounded card that stays below the
// navigation bar and scrolls when its entries do not fit. A menu with a
// `currentChoice` opens scrolled to that entry with it highlighted; with
// `typeAhead`, typing the first letters of an entry moves to it. The list
// then scrolls under a pointer that rests on it, and each entry that comes
// to lie beneath would take the highlight (and Return) by its hover: the
// entries take no hover until the pointer itself moves.
Menu {
    id: menu
    // Long lists (the languages) stay a handy size and scroll.
    property real maximumHeight: 440
    property int currentChoice: -1
    property bool typeAhead: false

    function entryTexts() {
        const texts = []
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i) as MenuItem
            texts.push(entry && entry.enabled && entry.visible ? entry.text : "")
        }
        return texts
    }
    function moveTo(index) {
        holdHover(true)
        currentIndex = index
        entries.positionViewAtIndex(index, ListView.Contain)
    }
    // Where the pointer rested when typing began; hover is held meanwhile.
    property point heldPointerAt
    property bool hoverHeld: false
    function holdHover(held) {
        if (held && !hoverHeld)
            heldPointerAt = pointer.point.scenePosition
        hoverHeld = held
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i) as MenuItem
            if (entry)
                entry.hoverEnabled = !held
        }
    }

    height: Math.min(implicitHeight, maximumHeight)
    topMargin: Theme.navigationBarHeight + 4
    bottomMargin: 8
    leftMargin: 8
    rightMargin: 8
    topPadding: 6
    bottomPadding: 6

    onAboutToShow: {
        search.reset()
        if (hoverHeld)
            holdHover(false)
        if (currentChoice >= 0)
            currentIndex = currentChoice
    }
    onOpened: {
        if (currentChoice >= 0)
            entries.positionViewAtIndex(currentChoice, ListView.Center)
    }

    KeyboardSearch {
        id: search
    }

    contentItem: ListView { // qmllint disable deferred-property-id
        id: entries
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: contentHeight > height
        clip: true
        focus: true
        // Up and Down are the menu's own; letters are searched here.
        keyNavigationEnabled: false
        currentIndex: menu.currentIndex
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            visible: entries.interactive
        }
        // Entries moved under a resting pointer leave its scene position as
        // it was; only a pointer that moves gives the entries hover back.
        HoverHandler {
            id: pointer
            onPointChanged: {
                const at = point.scenePosition
                if (menu.hoverHeld && (at.x !== menu.heldPointerAt.x || at.y !== menu.heldPointerAt.y))
                    menu.holdHover(false)
            }
        }
        Keys.onPressed: (event) => {
            if (!menu.typeAhead || event.text.length === 0 || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier)))
                return
            const found = search.keyTyped(event.text, menu.currentIndex, menu.entryTexts())
            if (found >= 0) {
                menu.moveTo(found)
                event.accepted = true
            }
        }
    }

    background: Rectangle {
        implicitWidth: 220
        color: Theme.surface
        radius: 12
        border.width: 1
        border.color: Theme.quaternary
    }
}
