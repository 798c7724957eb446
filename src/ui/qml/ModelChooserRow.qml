import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// One speech model of the settings' chooser: the mark of the one in use, its
// name and size, and what can be done with it (use, download, remove).
Item {
    id: modelRow
    required property ModelLibrary library
    required property string name
    required property string sizeText
    required property bool installed
    required property bool chosen
    required property bool downloading
    required property real progress
    required property bool canDownload
    required property bool removable
    property bool separator: true

    objectName: "modelRow_" + name
    Layout.fillWidth: true
    // Every row's button is as wide as the widest of them could be, so that
    // names and buttons stand in columns from row to row.
    readonly property real actionWidth: Math.max(downloadModelButton.implicitWidth, cancelModelButton.implicitWidth,
                                                 removeModelButton.implicitWidth)
    implicitHeight: Math.max(44, layout.implicitHeight + 12)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: Theme.padding
        anchors.rightMargin: Theme.padding - 6
        spacing: 10
        RadioButton {
            id: useModelButton
            objectName: "useModelButton_" + modelRow.name
            Accessible.onPressAction: if (useModelButton.enabled) useModelButton.clicked()
            // The library decides: a click asks, the row shows the answer.
            checkable: false
            checked: modelRow.chosen
            enabled: modelRow.installed
            //: picks the speech model used from the next task on; %1 is its name
            Accessible.name: qsTr("Use %1").arg(modelRow.name)
            onClicked: modelRow.library.choose(modelRow.name)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "modelName_" + modelRow.name
                Layout.fillWidth: true
                // The leading edge, also when mirrored.
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                text: modelRow.name
                font.pixelSize: Theme.bodySize
            }
            Label {
                objectName: "modelSize_" + modelRow.name
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                //: a model's size and whether it is on this computer: "57 MB · installed"
                text: modelRow.installed ? qsTr("%1 · installed").arg(modelRow.sizeText) : modelRow.sizeText
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
            }
            ProgressBar {
                objectName: "modelRowProgress_" + modelRow.name
                Layout.fillWidth: true
                visible: modelRow.downloading
                from: 0
                to: 1
                value: modelRow.progress
            }
        }
        Button {
            id: downloadModelButton
            objectName: "downloadModelButton_" + modelRow.name
            Layout.preferredWidth: modelRow.actionWidth
            Accessible.onPressAction: if (downloadModelButton.enabled) downloadModelButton.clicked()
            visible: !modelRow.installed && !modelRow.downloading
            enabled: modelRow.canDownload
            text: qsTr("Download")
            onClicked: modelRow.library.download(modelRow.name)
        }
        Button {
            id: cancelModelButton
            objectName: "cancelModelButton_" + modelRow.name
            Layout.preferredWidth: modelRow.actionWidth
            Accessible.onPressAction: if (cancelModelButton.enabled) cancelModelButton.clicked()
            visible: modelRow.downloading
            text: qsTr("Cancel")
            onClicked: modelRow.library.cancelDownload()
        }
        Button {
            id: removeModelButton
            objectName: "removeModelButton_" + modelRow.name
            Layout.preferredWidth: modelRow.actionWidth
            Accessible.onPressAction: if (removeModelButton.enabled) removeModelButton.clicked()
            visible: modelRow.removable
            //: deletes a downloaded speech model from the disk
            text: qsTr("Remove")
            onClicked: modelRow.library.remove(modelRow.name)
        }
        // The model in use has no button: its place stays.
        Item {
            visible: !downloadModelButton.visible && !cancelModelButton.visible && !removeModelButton.visible
            Layout.preferredWidth: modelRow.actionWidth
        }
    }
    Rectangle {
        visible: modelRow.separator
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: Theme.padding
        anchors.right: parent.right
        height: 1
        color: Theme.quaternary
    }
}
