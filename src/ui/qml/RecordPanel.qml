import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// The Record panel: the input and the language (both kept), then while a
// recording runs a red indicator, the time, the input's level, the committed
// lines and the line being heard, with Pause/Resume and Stop. Stop adds the
// recording to the list with its live transcription.
Popup {
    id: panel
    objectName: "recordPanel"
    required property RecorderModel recorder
    required property var languageNames

    modal: false
    focus: true
    padding: Theme.padding
    // A running recording keeps its panel: only Stop ends it.
    closePolicy: recorder.recording ? Popup.NoAutoClose : Popup.CloseOnEscape
    onAboutToShow: if (!recorder.recording) recorder.refreshInputs()

    background: Rectangle {
        radius: 12
        color: Theme.white
        border.color: Theme.quaternary
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "recordingIndicator"
                visible: panel.recorder.recording && !panel.recorder.opening
                implicitWidth: 12
                implicitHeight: 12
                radius: 6
                color: panel.recorder.paused ? Theme.secondary : Theme.red
                Accessible.name: panel.recorder.paused ? qsTr("Paused") : qsTr("Recording")
            }
            Label {
                Layout.fillWidth: true
                //: title of the Record panel
                text: !panel.recorder.recording ? qsTr("Record")
                      //: title of the Record panel while the input is being opened
                      : panel.recorder.opening ? qsTr("Opening the input…")
                      : panel.recorder.paused ? qsTr("Paused") : qsTr("Recording")
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
            Label {
                objectName: "elapsedLabel"
                visible: panel.recorder.recording
                text: panel.recorder.elapsedText
                font.pixelSize: Theme.headlineSize
                font.family: "monospace"
            }
        }

        GridLayout {
            visible: !panel.recorder.recording
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            Label {
                //: the Record panel: which input to record
                text: qsTr("Input")
            }
            ComboBox {
                id: inputChoice
                objectName: "inputChoice"
                Layout.fillWidth: true
                model: panel.recorder.inputNames
                currentIndex: panel.recorder.inputIndex
                enabled: panel.recorder.available
                onActivated: (index) => panel.recorder.inputIndex = index
                Accessible.name: qsTr("Input")
            }
            Label {
                //: the Record panel: the spoken language
                text: qsTr("Language")
            }
            ComboBox {
                objectName: "recordLanguageChoice"
                Layout.fillWidth: true
                model: panel.languageNames
                currentIndex: panel.recorder.languageIndex
                onActivated: (index) => panel.recorder.languageIndex = index
                Accessible.name: qsTr("Language")
            }
        }

        Label {
            objectName: "unavailableReason"
            visible: !panel.recorder.recording && !panel.recorder.available
            Layout.fillWidth: true
            text: panel.recorder.unavailableReason
            wrapMode: Text.Wrap
            color: Theme.secondary
        }

        ProgressBar {
            objectName: "levelMeter"
            visible: panel.recorder.recording
            Layout.fillWidth: true
            from: 0
            to: 1
            // Speech sits around 0.05 to 0.3 RMS: the square root spreads it out.
            value: Math.min(1, Math.sqrt(panel.recorder.level))
            Accessible.name: qsTr("Input level")
        }

        ListView {
            id: lineList
            objectName: "liveLines"
            visible: panel.recorder.recording || count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            clip: true
            model: panel.recorder.lines
            onCountChanged: positionViewAtEnd()
            delegate: Label {
                required property string modelData
                width: ListView.view.width
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            footer: Label {
                objectName: "heardLine"
                width: ListView.view.width
                text: panel.recorder.heard // qmllint disable unqualified
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.italic: true
            }
        }

        Label {
            objectName: "behindNotice"
            visible: panel.recorder.recording && panel.recorder.behind
            Layout.fillWidth: true
            //: the Record panel when the engine is slower than speech
            text: qsTr("The transcription cannot keep up; lines follow at pauses. The recording loses nothing.")
            wrapMode: Text.Wrap
            color: Theme.yellowText
        }

        Label {
            objectName: "recordMessage"
            visible: panel.recorder.message.length > 0
            Layout.fillWidth: true
            text: panel.recorder.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.red
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "closeRecordPanel"
                visible: !panel.recorder.recording
                //: closes the Record panel
                text: qsTr("Close")
                onClicked: panel.close()
            }
            Button {
                objectName: "startRecording"
                visible: !panel.recorder.recording
                enabled: panel.recorder.available
                //: starts a recording
                text: qsTr("Start Recording")
                onClicked: panel.recorder.start()
                Keys.onReturnPressed: clicked()
            }
            Button {
                objectName: "pauseRecording"
                visible: panel.recorder.recording
                text: panel.recorder.paused ? qsTr("Resume") : qsTr("Pause")
                onClicked: panel.recorder.paused ? panel.recorder.resume() : panel.recorder.pause()
            }
            Button {
                objectName: "stopRecording"
                visible: panel.recorder.recording
                //: ends a recording and adds it to the list
                text: qsTr("Stop")
                onClicked: panel.recorder.stop()
            }
        }
    }
}
