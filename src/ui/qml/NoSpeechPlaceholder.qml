import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Shown instead of the text when the engine found no speech at all.
Item {
    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 80)
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "waveform.slash"
            size: 40
            color: Theme.secondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.primary
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
            //: placeholder title: transcription finished but found nothing to transcribe
            text: qsTr("No speech detected")
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Math.min(420, column.parent.width - 80)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.secondary
            font.pixelSize: Theme.calloutSize
            //: placeholder detail under 'No speech detected'
            text: qsTr("This recording appears to be music or silence, so there is nothing to transcribe.")
        }
    }
}
