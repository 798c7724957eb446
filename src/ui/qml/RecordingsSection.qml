import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Settings → Recordings: the folder Stop keeps recordings in, another one
// chosen in the desktop's folder dialog, or the default again.
SettingsSection {
    id: section
    property RecorderModel recorder
    signal folderRequested()

    objectName: "recordingsSection"
    visible: recorder !== null
    //: the settings section of the recordings made with Record
    title: qsTr("Recordings")

    Label {
        objectName: "recordingsFolderLabel"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        Layout.topMargin: 8
        //: settings: where recordings are kept, followed by the folder's path
        text: qsTr("Kept in %1").arg(section.recorder ? section.recorder.recordingsFolder : "")
        textFormat: Text.PlainText
        font.pixelSize: Theme.bodySize
        wrapMode: Text.WrapAnywhere
    }
    Label {
        objectName: "recordingsFolderError"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        visible: text.length > 0
        text: section.recorder ? section.recorder.folderError : ""
        textFormat: Text.PlainText
        font.pixelSize: Theme.footnoteSize
        color: Theme.red
        wrapMode: Text.Wrap
    }
    SettingsRow {
        //: settings row: pick the folder recordings are kept in
        text: qsTr("Another folder")
        buttonText: qsTr("Choose Folder…")
        separator: section.recorder !== null && section.recorder.recordingsFolderChosen
        onActivated: section.folderRequested()
    }
    SettingsRow {
        visible: section.recorder !== null && section.recorder.recordingsFolderChosen
        //: settings row: keep recordings in the default folder again
        text: qsTr("The default folder")
        buttonText: qsTr("Use Default")
        separator: false
        onActivated: section.recorder.useDefaultRecordingsFolder()
    }
}
