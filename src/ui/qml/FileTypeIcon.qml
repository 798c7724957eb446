import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The row's tile: the kind of file, its extension and, for finished or
// failed tasks, a status badge.
Item {
    id: tile
    property string kind: "unsupported"   // "movie", "audio", "unsupported"
    property string extension
    property string taskState

    implicitWidth: 38
    implicitHeight: 38

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: Theme.shade(0.08)
    }
    Icon {
        anchors.centerIn: parent
        size: 17
        symbol: tile.kind === "movie" ? "film" : tile.kind === "audio" ? "waveform" : "questionmark"
        color: Theme.shade(0.55)
    }

    // The extension hangs below the tile's bottom-right corner.
    Rectangle {
        visible: tile.extension.length > 0
        x: parent.width + 8 - width
        y: parent.height + 4 - height
        width: extensionLabel.implicitWidth + 8
        height: extensionLabel.implicitHeight + 4
        radius: height / 2
        color: Theme.dark ? Theme.surface : Qt.rgba(1, 1, 1, 0.85)
        border.width: 1
        border.color: Theme.quaternary
        Label {
            id: extensionLabel
            anchors.centerIn: parent
            text: tile.extension.toUpperCase()
            font.pixelSize: 8
            font.bold: true
            color: Theme.shade(0.7)
        }
    }

    // Done or failed: a badge over the top-right corner.
    Rectangle {
        readonly property bool shown: tile.taskState === "done" || tile.taskState === "error"
        visible: shown
        x: parent.width + 4 - width
        y: -4
        width: 14
        height: 14
        radius: 7
        color: Theme.white
        Icon {
            anchors.centerIn: parent
            size: 14
            symbol: tile.taskState === "done" ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
            color: tile.taskState === "done" ? Theme.green : Theme.red
        }
    }
}
