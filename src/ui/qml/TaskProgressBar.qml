import QtQuick
import Parlune

// A 4-pixel capsule bar. With nothing measured yet (value 0) a capsule a
// third as wide slides to the right end and back every 2 seconds.
Item {
    id: bar
    property real value: 0
    property bool indeterminate: false

    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.quaternary
    }
    Rectangle {
        visible: !bar.indeterminate && bar.value > 0
        height: parent.height
        radius: height / 2
        color: Theme.accent
        width: Math.max(bar.value * bar.width, 4)
        Behavior on width {
            NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
        }
    }
    Rectangle {
        id: slider
        property real phase: 0
        visible: bar.indeterminate
        height: parent.height
        radius: height / 2
        width: 0.3 * bar.width
        color: Theme.accent
        opacity: 0.45
        x: {
            const h = phase < 0.5 ? 2 * phase : 2 - 2 * phase
            return h * h * (3 - 2 * h) * 0.7 * bar.width
        }
        Timer {
            interval: 33
            repeat: true
            running: bar.indeterminate && bar.visible
            triggeredOnStart: true
            onTriggered: slider.phase = (Date.now() / 1000 % 2) / 2
        }
    }
}
