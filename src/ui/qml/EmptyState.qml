import QtQuick
import QtQuick.Controls.Basic
import Parlune

// What the main screen shows before the first file is added.
Column {
    id: empty
    property var videoExtensions: []
    property var audioExtensions: []

    spacing: 20
    topPadding: 30
    bottomPadding: 30
    leftPadding: 60
    rightPadding: 60

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "waveform"
        size: 120
        color: Theme.lightGrey
    }
    Label {
        width: empty.width - empty.leftPadding - empty.rightPadding
        text: qsTr("Open Audio or Video file that you want to transcribe")
        font.pixelSize: Theme.titleSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "supportedFormats"
        width: empty.width - empty.leftPadding - empty.rightPadding
        topPadding: 20
        text: qsTr("Supported Formats: Video(") + empty.videoExtensions.join(", ") + qsTr("), Audio(")
              + empty.audioExtensions.join(", ") + ")"
        font.pixelSize: Theme.bodySize
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
