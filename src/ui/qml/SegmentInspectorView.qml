import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// The inspected segment's excerpt: a speaker that shows whether it plays,
// and buttons to step back, play or pause, and step forward.
ColumnLayout {
    id: inspector
    required property SegmentBrowserModel browser
    readonly property bool isPlaying: browser.player.isPlaying
    // The recording moved or went: "Locate…" was chosen.
    signal locateRequested()

    spacing: 18

    Label {
        Layout.fillWidth: true
        font.pixelSize: Theme.captionSize
        font.weight: Font.DemiBold
        color: Theme.secondary
        //: inspector section header
        text: qsTr("Audio Excerpt")
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            radius: 8
            color: Qt.rgba(Theme.quaternary.r, Theme.quaternary.g, Theme.quaternary.b, Theme.quaternary.a * 0.5)

            Icon {
                anchors.centerIn: parent
                Accessible.ignored: true
                symbol: inspector.isPlaying ? "speaker.wave.3.fill" : "speaker.wave.2"
                size: 30
                color: Theme.secondary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            enabled: inspector.browser.hasAudio

            SegmentControlButton {
                objectName: "stepBackward"
                symbol: "backward.fill"
                //: inspector button (its keys: Up or Left)
                text: qsTr("Previous Segment")
                enabled: inspector.browser.canStepBackward
                onClicked: inspector.browser.step(-1)
            }
            SegmentControlButton {
                objectName: "playPause"
                symbol: inspector.isPlaying ? "pause.fill" : "play.fill"
                //: inspector button (its key: Space)
                text: inspector.isPlaying ? qsTr("Pause") : qsTr("Play")
                onClicked: inspector.browser.togglePlayback()
            }
            SegmentControlButton {
                objectName: "stepForward"
                symbol: "forward.fill"
                //: inspector button (its keys: Down or Right)
                text: qsTr("Next Segment")
                enabled: inspector.browser.canStepForward
                onClicked: inspector.browser.step(1)
            }
        }

        // Why Play brought no sound (no sound device, a file that cannot play).
        Label {
            objectName: "playbackProblem"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: inspector.browser.hasAudio && text.length > 0
            font.pixelSize: Theme.captionSize
            // Theme.red: redText stands at 4.3:1 on the pane's grey.
            color: Theme.red
            textFormat: Text.PlainText
            text: inspector.browser.player.problem
        }
        Label {
            objectName: "recordingMissing"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: !inspector.browser.hasAudio
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
            //: inspector: audio excerpt cannot play
            text: qsTr("The source file is no longer available.")
        }
        CapsuleButton {
            objectName: "locateButton"
            Layout.alignment: Qt.AlignHCenter
            visible: !inspector.browser.hasAudio
            // As the player's buttons: the keys stay with the segments (the
            // notice above the page has its own Locate… for the keyboard).
            focusPolicy: Qt.NoFocus
            //: finds a recording that moved (opens a file dialog)
            text: qsTr("Locate…")
            onClicked: inspector.locateRequested()
        }
    }
}
