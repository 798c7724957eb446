import QtQuick
import QtQuick.Controls.impl
import Parlune

// A symbol of resources/icons drawn in one colour. `symbol` names it the way
// the design does ("play.fill", "waveform", "chevron.down", …); the drawing
// is recoloured to `color` (IconImage fills the SVG's shape with it), so one
// file serves every tint.
IconImage {
    property string symbol
    property real size: 17

    source: symbol ? "qrc:/Parlune/icons/" + symbol + ".svg" : ""
    width: size
    height: size
    // Qt.size is converted to the QSize the property takes: qmllint of Qt 6.4 cannot tell.
    sourceSize: Qt.size(size, size) // qmllint disable
    fillMode: Image.PreserveAspectFit
    color: Theme.primary
    // A symbol that points along the reading direction turns with it.
    mirror: AppInfo.rightToLeft && /^(chevron\.(left|right)|backward|forward)/.test(symbol)
}
