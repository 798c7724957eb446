import QtQuick
import QtQuick.Controls.Basic
import Parlune

// Who speaks in a segment, above its text; nothing when nobody is known.
Label {
    id: label
    property string speaker
    property bool onAccent: false

    visible: speaker.length > 0
    text: speaker
    elide: Text.ElideRight
    font.pixelSize: Theme.caption2Size
    font.weight: Font.DemiBold
    color: onAccent ? "white" : Theme.accent
}
