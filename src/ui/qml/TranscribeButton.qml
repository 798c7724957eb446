import QtQuick
import QtQuick.Controls.Basic
import Parlune

// "Transcribe" with a chevron: a click, Return or Space starts the default
// language; the chevron, a right click, a long press, the menu key or
// Alt+Down opens the language menu.
Button {
    id: control
    Accessible.onPressAction: if (control.enabled) control.clicked()
    signal menuRequested()

    //: button: start transcribing this file
    text: qsTr("Transcribe")
    topPadding: 5
    bottomPadding: 5
    leftPadding: 12
    rightPadding: 10
    font.pixelSize: Theme.calloutSize
    hoverEnabled: true
    Accessible.name: text
    //: accessible hint of the Transcribe button
    Accessible.description: qsTr("Opens a menu of languages with the menu key")
    onPressAndHold: menuRequested()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onPressed: (event) => {
        const menuKey = event.key === Qt.Key_Menu
            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
            || (event.key === Qt.Key_Down && (event.modifiers & Qt.AltModifier))
        if (menuKey) {
            menuRequested()
            event.accepted = true
        }
    }

    contentItem: Row { // qmllint disable deferred-property-id
        spacing: 4
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: Theme.accent
        }
        Icon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.down"
            size: Theme.caption2Size
            color: Theme.accent
            opacity: 0.6
        }
    }

    background: Rectangle {
        implicitHeight: 30
        radius: 8
        color: Qt.rgba(0, 0.478, 1, control.down ? 0.22 : control.hovered ? 0.16 : 0.12)
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    // The chevron's end of the button opens the menu instead.
    MouseArea {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: control.rightPadding + chevron.width + 6
        cursorShape: Qt.PointingHandCursor
        onClicked: control.menuRequested()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        // A touch has no right button: without this, a tap would open the menu.
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: control.menuRequested()
    }
}
