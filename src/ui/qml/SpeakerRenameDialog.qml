import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// Renames one speaker of the transcription everywhere at once: which one,
// and the new name. Return renames, Escape or Cancel closes.
Popup {
    id: dialog
    property DetailViewModel detail

    modal: true
    focus: true
    padding: 20
    width: Math.min(parent ? parent.width - 40 : 420, 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape
    onOpened: {
        name.text = speakers.currentText
        name.selectAll()
        name.forceActiveFocus(Qt.TabFocusReason)
    }

    function rename() {
        if (dialog.detail.renameSpeaker(speakers.currentText, name.text))
            dialog.close()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Rectangle {
        color: Theme.surface
        radius: 12
    }
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 14
        Label {
            Layout.fillWidth: true
            //: title of the dialog that renames a speaker of the transcription
            text: qsTr("Rename Speaker")
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
        }
        ComboBox {
            id: speakers
            objectName: "speakerChoice"
            Layout.fillWidth: true
            model: dialog.detail ? dialog.detail.speakers : []
            //: accessible name of the choice of the speaker to rename
            Accessible.name: qsTr("Speaker")
            onActivated: {
                name.text = currentText
                name.selectAll()
            }
        }
        TextField {
            id: name
            objectName: "speakerName"
            Layout.fillWidth: true
            //: placeholder of the new name of a speaker
            placeholderText: qsTr("New name")
            Accessible.name: placeholderText
            onAccepted: dialog.rename()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            CapsuleButton {
                objectName: "renameCancel"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            CapsuleButton {
                objectName: "renameConfirm"
                //: button: give the speaker the new name everywhere
                text: qsTr("Rename")
                enabled: name.text.trim().length > 0
                onClicked: dialog.rename()
            }
        }
    }
}
