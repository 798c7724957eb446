import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Shown above the list when the speech engine could not start.
Item {
    id: banner
    property string message

    implicitHeight: box.implicitHeight + Theme.padding

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: Theme.padding
        anchors.rightMargin: Theme.padding
        anchors.topMargin: Theme.padding
        implicitHeight: row.implicitHeight + 20
        radius: 8
        color: Qt.rgba(1, 0.8, 0, 0.25)
        border.width: 1
        border.color: Qt.rgba(1, 0.8, 0, 0.6)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                symbol: "exclamationmark.triangle.fill"
                size: Theme.bodySize
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    //: banner title: the speech engine failed to start
                    text: qsTr("Transcription unavailable")
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "engineErrorMessage"
                    Layout.fillWidth: true
                    text: banner.message
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
