import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bar at the bottom: one wide "Export" button on white, casting a soft
// shadow upwards over the content.
Rectangle {
    id: bar
    // Clicked, or pressed with Return or Space while it had the keyboard focus.
    signal exportClicked(bool byKeyboard)

    implicitHeight: button.implicitHeight + 32
    color: Theme.surface

    // Black at 5.5 % fading out over 5 px, lifted 2 px.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: -2
        height: 7
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.055) }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Button {
        id: button
        Accessible.onPressAction: if (button.enabled) button.clicked()
        objectName: "exportButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(parent.width, Theme.maxContentWidth) - 32
        implicitHeight: 50
        //: the button that opens the export sheet
        text: qsTr("Export")
        font.pixelSize: Theme.headlineSize
        font.bold: true
        // Reached by Tab only: a click must leave Space and the arrows to the segments.
        focusPolicy: Qt.TabFocus
        onClicked: bar.exportClicked(visualFocus)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: 12
            color: button.pressed ? Qt.darker(Theme.accentFill, 1.15) : Theme.accentFill
            // Outside the fill: a darker border on the accent stood at 1.9:1, the
            // accent ring on the white bar stands out by 3:1 and more.
            FocusRing {
                anchors.fill: parent
                anchors.margins: -4
                radius: parent.radius + 4
                shown: button.visualFocus
            }
        }
        contentItem: Label {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: button.font
            color: Theme.white
            text: button.text
        }
    }
}
