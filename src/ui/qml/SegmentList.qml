import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bubbles of all segments, in list order, 8 apart with padding around;
// on a wide window they keep a readable width, centred. A right click on a
// bubble offers to copy its text.
ListView {
    id: list
    required property SegmentBrowserModel browser
    // The corrections, when the list edits (it only shows without one).
    property TranscriptionEditor editor: null
    // Where the cursor stands in the segment being typed in (for Split).
    property int editCursor: 0
    // Where an animated scroll is heading: the row to show once it ends.
    property int scrollTarget: -1

    clip: true
    spacing: 8
    // The browser that owns the list moves through it; the list may hold the
    // focus after typing in a bubble, and passes every key up.
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    model: browser.segments
    header: Item { height: 16; width: 1 }
    footer: Item { height: 16; width: 1 }
    ScrollBar.vertical: ScrollBar {
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }
    Accessible.role: Accessible.List
    //: accessible name of the list of segments
    Accessible.name: qsTr("Segments")

    delegate: SegmentBubble {
        required property int index
        required property var model
        objectName: "bubble_" + index
        width: Math.min(ListView.view.width - 32, Theme.maxContentWidth)
        x: (ListView.view.width - width) / 2
        timeRange: model.timeRange
        text: model.text
        segmentId: model.segmentId
        startTime: model.startTime
        endTime: model.endTime
        editor: list.editor // qmllint disable unqualified
        speaker: model.speaker
        isSelected: index === list.browser.currentRow // qmllint disable unqualified
        onTapped: list.browser.select(model.segmentId) // qmllint disable unqualified
        onDoubleTapped: list.beginEditing(model.segmentId) // qmllint disable unqualified
        onContextMenuRequested: (x, y) => {
            // In the compact browser a selection opens the inspector over the menu.
            if (!list.browser.compact) // qmllint disable unqualified
                list.browser.select(model.segmentId) // qmllint disable unqualified
            list.openMenu(index, this, x, y) // qmllint disable unqualified
        }
        onMoveRequested: (delta) => list.editNeighbour(model.segmentId, delta) // qmllint disable unqualified
        onCursorMoved: (position) => list.editCursor = position // qmllint disable unqualified
        onPlayRequested: {
            list.browser.select(model.segmentId) // qmllint disable unqualified
            list.browser.replay() // qmllint disable unqualified
        }
    }

    // Typing in a segment, which becomes the selected one.
    function beginEditing(segmentId) {
        if (!editor)
            return
        // The compact browser's selection opens its sheet, which would cover the typing.
        if (!browser.compact)
            browser.select(segmentId)
        editor.beginEditing(segmentId)
        const row = browser.segments.rowOf(segmentId)
        if (row >= 0)
            positionViewAtIndex(row, ListView.Contain)
    }
    // Return or Tab in a segment: the next (or previous) one is typed in.
    function editNeighbour(segmentId, delta) {
        const row = browser.segments.rowOf(segmentId) + delta
        if (row >= 0 && row < browser.segments.count)
            beginEditing(browser.segments.idAt(row))
    }
    // A new segment after this one, typed in at once.
    function insertAfter(segmentId) {
        const inserted = editor.insertAfter(segmentId)
        if (inserted >= 0)
            beginEditing(inserted)
    }
    // The segment goes; its neighbour (the next, else the previous) is selected.
    function removeSegment(segmentId) {
        const row = browser.segments.rowOf(segmentId)
        const neighbour = browser.segments.idAt(row + 1 < browser.segments.count ? row + 1 : row - 1)
        if (editor.removeSegment(segmentId) && neighbour >= 0)
            browser.select(neighbour)
    }
    // The keys of the corrections, for the browser that has the focus; true
    // when the key was one of them.
    function handleEditingKey(event) {
        if (!editor || editor.isEditing)
            return false
        const id = browser.segments.idAt(browser.currentRow)
        const control = event.modifiers & Qt.ControlModifier
        const shift = event.modifiers & Qt.ShiftModifier
        if (id < 0)
            return false
        if (event.key === Qt.Key_F2 || ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !control))
            beginEditing(id)
        else if (event.key === Qt.Key_Delete && !control)
            removeSegment(id)
        else if (event.key === Qt.Key_Insert && !control && !shift)
            insertAfter(id)
        else if (event.key === Qt.Key_M && control)
            editor.mergeWithNext(id)
        else if ((event.key === Qt.Key_Left || event.key === Qt.Key_Right) && control)
            editor.nudge(id, shift, event.key === Qt.Key_Left ? -editor.nudgeMs : editor.nudgeMs)
        else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && shift))
            openMenu(browser.currentRow, null, 0, 0)
        else if (!control && !shift)
            return moveByKey(event.key)
        else
            return false
        return true
    }

    // Home, End: the first, the last segment; PageUp, PageDown: as many
    // segments back or on as the list shows at once (one at least).
    function moveByKey(key) {
        const row = browser.currentRow
        const shown = Math.max(1, Math.floor(height / Math.max(1, contentHeight / Math.max(1, count))) - 1)
        const target = key === Qt.Key_Home ? 0
                     : key === Qt.Key_End ? count - 1
                     : key === Qt.Key_PageUp ? Math.max(0, row - shown)
                     : key === Qt.Key_PageDown ? Math.min(count - 1, row + shown) : -1
        if (target < 0)
            return false
        browser.step(target - row)
        return true
    }

    // The segment's menu, at a place of `item`, or below the current bubble.
    function openMenu(row, item, x, y) {
        bubbleMenu.row = row
        bubbleMenu.segmentId = browser.segments.idAt(row)
        if (item)
            bubbleMenu.popup(item, x, y)
        else if (itemAtIndex(row))
            bubbleMenu.popup(itemAtIndex(row), 24, 24)
    }

    SegmentMenu {
        id: bubbleMenu
        objectName: "bubbleMenu"
        browser: list.browser
        editor: list.editor
        editCursor: list.editCursor
        segmentCount: list.count
        onEditRequested: (segmentId) => list.beginEditing(segmentId)
        onInsertRequested: (segmentId) => list.insertAfter(segmentId)
        onRemoveRequested: (segmentId) => list.removeSegment(segmentId)
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.InOutQuad
        // Bubbles made while scrolling may be taller or shorter than guessed,
        // which moves the target: the row is put in view where it really is.
        onStopped: {
            if (list.scrollTarget >= 0 && !list.shows(list.scrollTarget))
                list.positionViewAtIndex(list.scrollTarget, ListView.Contain)
            list.scrollTarget = -1
        }
    }

    // Whether the row's bubble is wholly inside the view.
    function shows(row) {
        const item = itemAtIndex(row)
        return item !== null && item.y >= contentY && item.y + item.height <= contentY + height
    }

    // Scrolls just enough to show the row, at once or animated. A row far
    // from the view is reached at once: its place is only an estimate until
    // its bubble is made.
    function bringIntoView(row, animated) {
        scrollTarget = -1
        scrollAnimation.stop()
        if (shows(row))
            return
        const item = itemAtIndex(row)
        const near = item !== null && item.y + item.height >= contentY - height && item.y <= contentY + 2 * height
        if (!animated || !near) {
            positionViewAtIndex(row, ListView.Contain)
            return
        }
        const from = contentY
        positionViewAtIndex(row, ListView.Contain)
        const to = contentY
        contentY = from
        scrollTarget = row
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.start()
    }
}
