import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// The screen of one finished transcription: the summary line, the text or
// the segment browser, and the Export button.
Page {
    id: page
    property var queue
    property string taskId
    property string fileName

    readonly property alias detail: detailModel

    background: Rectangle { color: Theme.background }

    DetailViewModel {
        id: detailModel
        objectName: "detail"
        queue: page.queue
        taskId: page.taskId
        fileName: page.fileName
        availableWidth: page.width
        onIsPresentedExportChanged: {
            if (isPresentedExport)
                exportSheet.open()
        }
    }

    header: ToolBar {
        implicitHeight: 52
        background: Rectangle { color: Theme.background }

        ToolButton {
            id: backButton
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: page.StackView.view !== null && page.StackView.index > 0
            focusPolicy: Qt.NoFocus
            //: back to the list of files
            Accessible.name: qsTr("Back")
            contentItem: Icon {
                symbol: "chevron.left"
                size: 20
                color: Theme.accent
            }
            background: Item {}
            onClicked: page.StackView.view.pop()
        }

        DetailModeSwitch {
            anchors.centerIn: parent
            width: Math.min(250, parent.width - 2 * (backButton.width + 16))
            detail: detailModel
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "summary"
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: Theme.secondary
            text: detailModel.summary
        }

        Loader {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            // Nothing to show before the transcription is read.
            active: detailModel.isLoaded
            // Made afresh, with a new player, whenever mode or width class change.
            sourceComponent: detailModel.content === "regularBrowser" ? regularBrowser
                           : detailModel.content === "compactBrowser" ? compactBrowser : transcriptView
        }

        DetailExportBar {
            Layout.fillWidth: true
            z: 1
            onExportClicked: detailModel.isPresentedExport = true
        }
    }

    Component {
        id: transcriptView
        TranscriptionView { detail: detailModel }
    }
    Component {
        id: regularBrowser
        SegmentBrowserView { detail: detailModel }
    }
    Component {
        id: compactBrowser
        SegmentCompactBrowserView { detail: detailModel }
    }

    ExportSheet {
        id: exportSheet
        objectName: "exportSheet"
        parent: T.Overlay.overlay
        detail: detailModel
    }
}
