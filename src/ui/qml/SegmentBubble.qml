import QtQuick
import QtQuick.Controls.Basic
import Parlune

// One segment in the list: its time range over its text, highlighted when
// it is the selected one. Tapping it runs `tapped`; a right click asks for
// its context menu.
Rectangle {
    id: bubble
    property string timeRange
    property string text
    property string speaker
    property bool isSelected: false
    signal tapped()
    signal contextMenuRequested(real x, real y)

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: isSelected ? Theme.accent
                      : Qt.rgba(Theme.quaternary.r, Theme.quaternary.g, Theme.quaternary.b, Theme.quaternary.a * 0.5)
    Accessible.role: Accessible.ListItem
    Accessible.name: bubble.timeRange + ", " + (bubble.speaker.length > 0 ? bubble.speaker + ": " : "") + bubble.text
    Accessible.selectable: true
    Accessible.selected: bubble.isSelected

    Column {
        id: column
        x: 14
        y: 10
        width: bubble.width - 28
        spacing: 4

        Label {
            width: parent.width
            font.pixelSize: Theme.caption2Size
            color: bubble.isSelected ? Qt.rgba(1, 1, 1, 0.85) : Theme.secondary
            text: bubble.timeRange
        }
        SpeakerLabel {
            objectName: "speakerLabel"
            width: parent.width
            speaker: bubble.speaker
            inverted: bubble.isSelected
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: bubble.isSelected ? "white" : Theme.primary
            text: bubble.text
        }
    }

    TapHandler {
        onTapped: bubble.tapped()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        // A touch has no right button: without this, a tap would open the menu.
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: (eventPoint) => bubble.contextMenuRequested(eventPoint.position.x, eventPoint.position.y)
    }
}
