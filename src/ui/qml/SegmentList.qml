import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bubbles of all segments, in list order, 8 apart with padding around;
// on a wide window they keep a readable width, centred. A right click on a
// bubble offers to copy its text.
ListView {
    id: list
    required property SegmentBrowserModel browser
    // Where an animated scroll is heading: the row to show once it ends.
    property int scrollTarget: -1

    clip: true
    spacing: 8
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
        speaker: model.speaker
        isSelected: index === list.browser.currentRow // qmllint disable unqualified
        onTapped: list.browser.select(model.segmentId) // qmllint disable unqualified
        onContextMenuRequested: (x, y) => {
            bubbleMenu.row = index
            bubbleMenu.popup(this, x, y)
        }
    }

    PopupMenu {
        id: bubbleMenu
        objectName: "bubbleMenu"
        property int row: -1
        MenuItem {
            //: context menu of a segment: put its text on the clipboard
            text: qsTr("Copy")
            onTriggered: list.browser.copyText(bubbleMenu.row)
        }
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
