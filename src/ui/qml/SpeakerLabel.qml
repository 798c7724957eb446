import QtQuick
import QtQuick.Controls.Basic
import Parlune

// Who speaks in a segment, above its text; nothing when nobody is known.
// Inverted, it stands on the accent colour of a selected bubble.
Label {
    id: label
    property string speaker
    property bool inverted: false

    visible: speaker.length > 0
    text: speaker
    elide: Text.ElideRight
    font.pixelSize: Theme.caption2Size
    font.weight: Font.DemiBold
    color: inverted ? "white" : Theme.accent
}
