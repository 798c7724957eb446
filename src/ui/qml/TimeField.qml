import QtQuick
import QtQuick.Controls.Basic
import Parlune

// A time typed as "HH:MM:SS.mmm": Return or Enter takes it, Up and Down
// nudge it by the editor's step, Escape gives up editing.
TextField {
    id: field
    signal nudged(int milliseconds)
    signal cancelled()

    implicitWidth: 110
    padding: 2
    font.pixelSize: Theme.caption2Size
    font.family: "monospace"
    color: Theme.primary
    selectByMouse: true
    inputMethodHints: Qt.ImhPreferNumbers
    Keys.onUpPressed: field.nudged(100)
    Keys.onDownPressed: field.nudged(-100)
    Keys.onEscapePressed: field.cancelled()
}
