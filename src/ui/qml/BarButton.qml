import QtQuick
import QtQuick.Controls.Basic
import Parlune

// An icon-only button of the navigation bar; `text` is its accessible name
// and tooltip. The tooltip stays away while the menu the button opened is
// shown (`tooltipAllowed`).
ToolButton {
    id: control
    property string symbol
    property bool tooltipAllowed: true

    display: AbstractButton.IconOnly
    icon.source: symbol ? "qrc:/Parlune/icons/" + symbol + ".svg" : ""
    icon.width: 22
    icon.height: 22
    icon.color: enabled ? Theme.accent : Theme.secondary
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    ToolTip.visible: hovered && tooltipAllowed && !down && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 600
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle {
        radius: 10
        color: control.down ? Theme.quaternary : control.hovered ? Theme.shade(0.05) : "transparent"
        FocusRing {
            anchors.fill: parent
            shown: control.visualFocus
            radius: parent.radius
        }
    }
}
