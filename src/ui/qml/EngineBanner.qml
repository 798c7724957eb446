import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Shown above the list when the speech engine could not start: why, the
// choice of a model file of the user's own and, when the chosen catalogue
// model is missing, its download (with its progress). A file that is no
// speech model leaves both buttons, and the model errorText says what it is.
Item {
    id: banner
    property string message
    property ModelLibrary models
    property bool loading
    readonly property bool modelMissing: models !== null && models.missingFile.length > 0
    signal chooseFileRequested()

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
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "modelErrorMessage"
                    Layout.fillWidth: true
                    visible: banner.models !== null && banner.models.errorText.length > 0
                    text: banner.models ? banner.models.errorText : ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.calloutSize
                    color: Theme.red
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: banner.models !== null && banner.models.downloading
                    spacing: 8
                    ProgressBar {
                        objectName: "modelDownloadProgress"
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: banner.models ? banner.models.downloadProgress : 0
                    }
                    Label {
                        objectName: "modelDownloadProgressText"
                        text: banner.models ? banner.models.downloadProgressText : ""
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                    }
                    Button {
                        id: cancelDownloadButton
                        objectName: "cancelModelDownloadButton"
                        Accessible.onPressAction: if (cancelDownloadButton.enabled) cancelDownloadButton.clicked()
                        //: stops a model download
                        text: qsTr("Cancel")
                        onClicked: banner.models.cancelDownload()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: banner.loading
                    //: the speech model is being loaded after a download or a choice
                    text: qsTr("Loading the model…")
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondary
                }
                RowLayout {
                    objectName: "engineBannerButtons"
                    Layout.topMargin: 4
                    visible: banner.models !== null && !banner.models.downloading && !banner.loading
                    spacing: 8
                    Button {
                        id: downloadButton
                        objectName: "downloadModelButton"
                        Accessible.onPressAction: if (downloadButton.enabled) downloadButton.clicked()
                        visible: banner.models !== null && banner.models.missingDownloadSize.length > 0
                        //: downloads the missing speech model; %1 is its size, "57 MB"
                        text: qsTr("Download (%1)").arg(banner.models ? banner.models.missingDownloadSize : "")
                        onClicked: banner.models.download("")
                    }
                    Button {
                        id: chooseFileButton
                        objectName: "chooseModelFileButton"
                        Accessible.onPressAction: if (chooseFileButton.enabled) chooseFileButton.clicked()
                        text: qsTr("Choose model file…")
                        onClicked: banner.chooseFileRequested()
                    }
                }
            }
        }
    }
}
