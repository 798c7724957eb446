import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// The segment browser of a wide window: the list, and beside it a fixed pane
// inspecting the selected segment.
FocusScope {
    id: root
    objectName: "segmentBrowser"
    required property DetailViewModel detail
    readonly property alias browser: browserModel
    // A place in the screen's Tab cycle of its own, from which the arrows
    // and Space move through the segments.
    activeFocusOnTab: true

    SegmentBrowserModel {
        id: browserModel
        objectName: "regularBrowser"
        compact: false
        segments: root.detail.segments
        audioUrl: root.detail.audioUrl
        startId: root.detail.focusSegmentId
        onScrollRequested: (row, animated) => list.bringIntoView(row, animated)
    }

    Component.onCompleted: {
        browserModel.appear()
        forceActiveFocus()
    }
    Component.onDestruction: browserModel.disappear()

    Keys.onSpacePressed: browserModel.togglePlayback()
    Keys.onUpPressed: browserModel.step(-1)
    // With Ctrl the arrows move the segment's times instead.
    Keys.onLeftPressed: (event) => list.handleEditingKey(event) || browserModel.step(-1)
    Keys.onDownPressed: browserModel.step(1)
    Keys.onRightPressed: (event) => list.handleEditingKey(event) || browserModel.step(1)
    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Copy)) {
            browserModel.copyText()
            event.accepted = true
        } else if (list.handleEditingKey(event)) {
            event.accepted = true
        }
    }
    // After the bubble has let its field's focus go.
    Timer {
        id: focusReturn
        interval: 0
        onTriggered: root.forceActiveFocus()
    }
    // Typing ends: the keys come back to the browser.
    Connections {
        target: root.detail.editor
        function onEditingChanged() {
            if (!root.detail.editor.isEditing)
                focusReturn.start()
        }
        function onSegmentRequested(segmentId) {
            browserModel.select(segmentId)
            const row = browserModel.segments.rowOf(segmentId)
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Contain)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SegmentList {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            browser: browserModel
            editor: root.detail.editor
            // Taps select; keys stay with the browser.
            activeFocusOnTab: false
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.ink(0.29)
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 280
            color: Qt.rgba(Theme.quaternary.r, Theme.quaternary.g, Theme.quaternary.b, Theme.quaternary.a * 0.25)

            Flickable {
                id: pane
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: inspector.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                SegmentInspectorView {
                    id: inspector
                    x: 16
                    y: 16
                    width: pane.width - 32
                    visible: browserModel.hasCurrent
                    browser: browserModel
                    onLocateRequested: root.detail.requestLocate()
                }
            }
        }
    }
}
