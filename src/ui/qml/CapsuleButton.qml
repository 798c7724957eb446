import QtQuick
import QtQuick.Controls.Basic
import Parlune

// A compact button clipped to a capsule: "secondary" (light grey, black
// text) or "warning" (faint yellow, yellow text).
Button {
    id: control
    Accessible.onPressAction: if (control.enabled) control.clicked()
    property string kind: "secondary"
    property string symbol
    readonly property bool warning: kind === "warning"
    readonly property color foreground: warning ? Theme.yellowText : Theme.primary

    topPadding: 4
    bottomPadding: 4
    leftPadding: Theme.padding
    rightPadding: Theme.padding
    font.pixelSize: Theme.bodySize
    display: symbol && text === "" ? AbstractButton.IconOnly : AbstractButton.TextOnly
    Accessible.name: text
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: control.symbol ? glyph.width : label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, control.symbol ? glyph.height : 0)
        Label {
            id: label
            anchors.centerIn: parent
            visible: !control.symbol
            text: control.text
            font: control.font
            color: control.foreground
            opacity: control.down ? 0.8 : 1
        }
        Icon {
            id: glyph
            anchors.centerIn: parent
            visible: !!control.symbol
            symbol: control.symbol
            size: Theme.bodySize
            color: control.foreground
            opacity: control.down ? 0.8 : 1
        }
    }

    background: Rectangle {
        implicitHeight: 28
        radius: height / 2
        color: control.warning ? Qt.rgba(1, 0.8, 0, 0.1) : Theme.lightGrey
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
