import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// A notice above the list until it is closed: which of the files just given
// could not be added (missing, a folder, not readable), what went wrong with
// the library, or a deleted row with its Undo (`actionText`).
Item {
    id: notice
    property string message
    property string symbol: "exclamationmark.circle.fill"
    property color symbolColor: Theme.red
    property string actionText
    signal dismissed()
    signal actionTriggered()

    implicitHeight: box.implicitHeight + Theme.padding

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: Theme.padding
        anchors.rightMargin: Theme.padding
        anchors.topMargin: Theme.padding
        implicitHeight: row.implicitHeight + 12
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.quaternary

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            anchors.rightMargin: 4
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
                symbol: notice.symbol
                size: Theme.bodySize
                color: notice.symbolColor
                Accessible.ignored: true
            }
            Label {
                objectName: "noticeMessage"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: notice.message
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            CapsuleButton {
                objectName: "noticeActionButton"
                Layout.alignment: Qt.AlignVCenter
                visible: notice.actionText.length > 0
                text: notice.actionText
                onClicked: notice.actionTriggered()
                FocusRing {
                    anchors.fill: parent
                    shown: parent.visualFocus
                }
            }
            BarButton {
                objectName: "dismissNoticeButton"
                Layout.alignment: Qt.AlignTop
                symbol: "xmark"
                //: closes the note about files that could not be added
                text: qsTr("Close")
                icon.color: Theme.secondary
                icon.width: 16
                icon.height: 16
                implicitWidth: 32
                implicitHeight: 32
                onClicked: notice.dismissed()
            }
        }
    }
}
