import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bubbles of all segments, in list order, 8 apart with padding around.
ListView {
    id: list
    required property SegmentBrowserModel browser

    clip: true
    spacing: 8
    boundsBehavior: Flickable.StopAtBounds
    model: browser.segments
    header: Item { height: 16; width: 1 }
    footer: Item { height: 16; width: 1 }
    ScrollBar.vertical: ScrollBar {
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    delegate: SegmentBubble {
        required property int index
        required property var model
        x: 16
        width: ListView.view.width - 32
        timeRange: model.timeRange
        text: model.text
        isSelected: index === list.browser.currentRow
        onTapped: list.browser.select(model.segmentIndex)
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 250
        easing.type: Easing.InOutQuad
    }

    // Scrolls just enough to show the row, at once or animated.
    function bringIntoView(row, animated) {
        scrollAnimation.stop()
        const from = contentY
        positionViewAtIndex(row, ListView.Contain)
        const to = contentY
        if (!animated || from === to)
            return
        contentY = from
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.start()
    }
}
