import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// The export of the finished rows selected: the formats, the folder, then
// what was written and, a line each, what could not be. The files are named
// as parlune-cli names them (the recording's name and the format's ending).
T.Dialog {
    id: sheet
    property BatchExport batchExport
    // The finished tasks to export, in list order.
    property var taskIds: []
    property url folder: batchExport ? batchExport.defaultFolder : ""
    property var chosenFormats: ["txt", "srt"]
    readonly property alias folderDialog: folderDialog

    function toggleFormat(format) {
        const chosen = chosenFormats.slice()
        const at = chosen.indexOf(format)
        if (at >= 0)
            chosen.splice(at, 1)
        else
            chosen.push(format)
        chosenFormats = chosen
    }
    function startExport() {
        if (exportButton.enabled)
            batchExport.start(taskIds, chosenFormats, folder)
    }

    objectName: "batchExportSheet"
    //: title of the sheet that exports the selected transcriptions into a folder
    title: qsTr("Export Transcriptions")
    modal: true
    focus: true
    padding: Theme.padding
    width: parent ? Math.min(parent.width - 2 * Theme.padding, 520) : 480
    height: parent ? Math.min(parent.height - 2 * Theme.padding, implicitHeight) : implicitHeight
    implicitHeight: content.implicitHeight + topPadding + bottomPadding
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: batchExport.clearResults()
    onOpened: formatList.itemAt(0).forceActiveFocus(Qt.TabFocusReason)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Rectangle {
        color: Theme.background
        radius: 12
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        clip: true
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: parent.width
            spacing: 10

            Label {
                Layout.fillWidth: true
                text: sheet.title
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
            Label {
                objectName: "batchExportCount"
                Layout.fillWidth: true
                //: export of several: how many finished transcriptions are selected
                text: qsTr("Transcriptions: %1").arg(sheet.taskIds.length)
                font.pixelSize: Theme.calloutSize
                color: Theme.secondary
            }

            Label {
                //: export of several: the heading above the formats' check boxes
                text: qsTr("Formats")
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            Repeater {
                id: formatList
                model: sheet.batchExport ? sheet.batchExport.formats : []
                delegate: CheckBox {
                    id: check
                    required property int index
                    required property string modelData
                    objectName: "formatCheck_" + modelData
                    Layout.fillWidth: true
                    text: sheet.batchExport.formatLabels[index] // qmllint disable unqualified
                    checked: sheet.chosenFormats.indexOf(modelData) >= 0 // qmllint disable unqualified
                    enabled: !sheet.batchExport.running // qmllint disable unqualified
                    // Bound above: a click asks the sheet rather than undoing the binding.
                    nextCheckState: function() {
                        sheet.toggleFormat(check.modelData) // qmllint disable unqualified
                        return sheet.chosenFormats.indexOf(check.modelData) >= 0 ? Qt.Checked : Qt.Unchecked // qmllint disable unqualified
                    }
                    Accessible.name: text
                    Accessible.onPressAction: if (check.enabled) sheet.toggleFormat(check.modelData) // qmllint disable unqualified
                    Accessible.onToggleAction: if (check.enabled) sheet.toggleFormat(check.modelData) // qmllint disable unqualified
                }
            }

            Label {
                //: export of several: the heading above the folder the files go to
                text: qsTr("Folder")
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "batchExportFolder"
                    Layout.fillWidth: true
                    text: sheet.batchExport.folderPath(sheet.folder)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.calloutSize
                    wrapMode: Text.WrapAnywhere
                }
                Button {
                    id: folderButton
                    objectName: "chooseExportFolderButton"
                    //: export of several: opens the folder chooser
                    text: qsTr("Choose Folder…")
                    enabled: !sheet.batchExport.running
                    Accessible.onPressAction: if (folderButton.enabled) folderButton.clicked()
                    onClicked: folderDialog.open()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 8
                BusyIndicator {
                    visible: sheet.batchExport.running
                    running: visible
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: closeButton
                    objectName: "closeBatchExportButton"
                    text: sheet.batchExport.running ? qsTr("Stop") : qsTr("Close")
                    Accessible.onPressAction: closeButton.clicked()
                    onClicked: {
                        if (sheet.batchExport.running)
                            sheet.batchExport.cancel()
                        else
                            sheet.close()
                    }
                }
                Button {
                    id: exportButton
                    objectName: "startBatchExportButton"
                    //: export of several: writes the files
                    text: qsTr("Export")
                    highlighted: true
                    enabled: !sheet.batchExport.running && sheet.chosenFormats.length > 0 && sheet.taskIds.length > 0
                             && sheet.batchExport.folderPath(sheet.folder).length > 0
                    Accessible.onPressAction: sheet.startExport()
                    onClicked: sheet.startExport()
                }
            }

            Label {
                objectName: "batchExportSummary"
                Layout.fillWidth: true
                visible: text.length > 0
                text: sheet.batchExport.summary
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                wrapMode: Text.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                model: sheet.batchExport.problems
                delegate: Label {
                    required property string modelData
                    objectName: "batchExportProblem"
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.red
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        //: title of the folder chooser of the export of several
        title: qsTr("Export to Folder")
        currentFolder: sheet.folder
        onAccepted: sheet.folder = selectedFolder
    }
}
