import QtQuick
import QtQuick.Controls.Basic
import Parlune

// A menu entry that marks the current choice with a check mark.
MenuItem {
    id: item
    Accessible.onPressAction: if (item.enabled) item.triggered()
    property bool marked: false

    implicitHeight: 34
    font.pixelSize: Theme.calloutSize
    leftPadding: 36
    indicator: Icon {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: item.marked
        symbol: "checkmark"
        size: 16
        color: Theme.accent
    }
}
