import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// A question before something that cannot be taken back: the message, Cancel
// and the action. The action has the keys when it opens (Return confirms);
// Escape or Cancel closes it.
Popup {
    id: dialog
    property string message
    property string confirmText
    readonly property alias confirmButton: confirm
    readonly property alias cancelButton: cancel
    signal confirmed()

    modal: true
    focus: true
    padding: 20
    width: Math.min(parent ? parent.width - 40 : 420, 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape
    onOpened: confirm.forceActiveFocus(Qt.TabFocusReason)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Rectangle {
        color: Theme.surface
        radius: 12
    }
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 18
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.message
        Label {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            text: dialog.message
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            CapsuleButton {
                id: cancel
                objectName: "confirmCancel"
                text: qsTr("Cancel")
                onClicked: dialog.close()
                KeyNavigation.right: confirm
                KeyNavigation.tab: confirm
                FocusRing {
                    anchors.fill: parent
                    shown: cancel.visualFocus
                }
            }
            CapsuleButton {
                id: confirm
                objectName: "confirmAction"
                text: dialog.confirmText
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
                KeyNavigation.left: cancel
                KeyNavigation.tab: cancel
                FocusRing {
                    anchors.fill: parent
                    shown: confirm.visualFocus
                }
            }
        }
    }
}
