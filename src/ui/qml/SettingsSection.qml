import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// A group of the settings form: an optional header above a white rounded
// box whose rows are separated by hairlines.
ColumnLayout {
    id: section
    property string title
    default property alias rows: box.data

    spacing: 6

    Label {
        Layout.leftMargin: Theme.padding
        visible: section.title.length > 0
        text: section.title
        font.pixelSize: Theme.footnoteSize
        color: Theme.secondary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight
        radius: 10
        color: Theme.surface
        ColumnLayout {
            id: box
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
}
