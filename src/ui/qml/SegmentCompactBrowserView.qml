import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// The segment browser of a narrow window: the list alone; a tapped segment
// is inspected in a sheet from the bottom that is as high as its content.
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
        objectName: "compactBrowser"
        compact: true
        segments: root.detail.segments
        audioUrl: root.detail.audioUrl
        startId: root.detail.focusSegmentId
        onScrollRequested: (row, animated) => list.bringIntoView(row, animated)
        onSelectedIdChanged: {
            if (hasSelection)
                sheet.open()
        }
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

    SegmentList {
        id: list
        anchors.fill: parent
        browser: browserModel
        editor: root.detail.editor
        activeFocusOnTab: false
    }

    Drawer {
        id: sheet
        objectName: "inspectorSheet"
        edge: Qt.BottomEdge
        width: parent.Window.window ? parent.Window.window.width : root.width
        height: Math.min(browserModel.sheetHeight, (parent.Window.window ? parent.Window.window.height : root.height) - 40)
        // Opened by a tap only, never by a swipe from the window's edge.
        dragMargin: 0
        modal: true
        dim: true
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }
        onClosed: browserModel.dismissInspector()

        background: Rectangle {
            color: Theme.surface
            radius: 12
            // Square corners at the bottom edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }

        contentItem: FocusScope { // qmllint disable deferred-property-id
            focus: true
            Keys.onSpacePressed: browserModel.togglePlayback()
            Keys.onUpPressed: browserModel.step(-1)
            // With Ctrl the arrows move the segment's times instead.
            Keys.onLeftPressed: (event) => list.handleEditingKey(event) || browserModel.step(-1)
            Keys.onDownPressed: browserModel.step(1)
            Keys.onRightPressed: (event) => list.handleEditingKey(event) || browserModel.step(1)

            // The drag indicator.
            Rectangle {
                z: 1
                anchors.horizontalCenter: parent.horizontalCenter
                y: 5
                width: 36
                height: 5
                radius: 2.5
                color: Theme.ink(0.3)
            }

            Flickable {
                id: sheetFlick
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: sheetColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: sheetColumn
                    width: sheetFlick.width
                    spacing: 14
                    visible: browserModel.hasCurrent
                    // The sheet hugs its content.
                    onImplicitHeightChanged: browserModel.reportContentHeight(implicitHeight)
                    Component.onCompleted: browserModel.reportContentHeight(implicitHeight)

                    Item { Layout.preferredHeight: 6 }
                    Label {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        font.pixelSize: Theme.headlineSize
                        font.weight: Font.DemiBold
                        color: Theme.primary
                        text: browserModel.positionText
                    }
                    SegmentInspectorView {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        browser: browserModel
                        onLocateRequested: root.detail.requestLocate()
                    }
                    Item { Layout.preferredHeight: 2 }
                }
            }
        }
    }
}
