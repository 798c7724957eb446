import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// A labelled row of the settings form: the text on the leading side, a
// button on the trailing side.
Item {
    id: settingsRow
    property string text
    property string buttonText
    property bool separator: true
    signal activated()

    Layout.fillWidth: true
    implicitHeight: Math.max(44, layout.implicitHeight + 16)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: Theme.padding
        anchors.rightMargin: Theme.padding - 6
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: settingsRow.text
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        Button {
            id: button
            Accessible.onPressAction: if (button.enabled) button.clicked()
            objectName: "settingsButton_" + settingsRow.buttonText
            text: settingsRow.buttonText
            flat: true
            font.pixelSize: Theme.bodySize
            hoverEnabled: true
            Accessible.name: text
            Accessible.description: settingsRow.text
            onClicked: settingsRow.activated()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: Label {
                text: button.text
                font: button.font
                color: Theme.accent
                opacity: button.down ? 0.5 : 1
            }
            background: Rectangle {
                radius: 6
                color: button.hovered ? Qt.rgba(0, 0.478, 1, 0.08) : "transparent"
                border.width: button.visualFocus ? 2 : 0
                border.color: Theme.accent
            }
        }
    }
    Rectangle {
        visible: settingsRow.separator
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: Theme.padding
        anchors.right: parent.right
        height: 1
        color: Theme.quaternary
    }
}
