import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// One of the inspector's three equally wide buttons, showing a symbol; its
// `text` is its accessible name and tooltip. The keys work the browser
// (arrows, Space), so the buttons take no focus.
AbstractButton {
    id: button
    Accessible.onPressAction: if (button.enabled) button.clicked()
    property string symbol

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: text
    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 600

    background: Rectangle {
        radius: 10
        color: !button.enabled ? Qt.rgba(0.47, 0.47, 0.5, 0.08)
             : button.pressed ? Qt.rgba(0, 0.48, 1, 0.25) : Qt.rgba(0, 0.48, 1, 0.14)
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            symbol: button.symbol
            size: 20
            color: button.enabled ? Theme.accent : Theme.ink(0.3)
        }
    }
}
