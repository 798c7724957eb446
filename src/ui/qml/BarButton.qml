import QtQuick
import QtQuick.Controls.Basic
import Parlune

// An icon-only button of the navigation bar; `text` is its accessible name
// and tooltip.
ToolButton {
    id: control
    property string symbol

    display: AbstractButton.IconOnly
    icon.source: symbol ? "qrc:/Parlune/icons/" + symbol + ".svg" : ""
    icon.width: 22
    icon.height: 22
    icon.color: enabled ? Theme.accent : Theme.secondary
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: text
    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 600
    background: Rectangle {
        radius: 10
        color: control.down ? Theme.quaternary : "transparent"
    }
}
