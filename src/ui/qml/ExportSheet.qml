import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Parlune

// The sheet from which a transcription is shared: subtitles in one section,
// texts and documents in the other. A text can be copied or saved; a file is
// written when it is saved, opened or dragged out of the window. Tab and the
// arrows move between the items, Return opens an item's menu, Escape closes
// the menu and then the sheet. Being modal, it keeps clicks from the screen
// beneath.
Drawer {
    id: sheet
    required property DetailViewModel detail
    readonly property alias exportModel: exportItems
    // The Export button was pressed by key: the first item shows the focus ring.
    property bool openedByKeyboard: false

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    // The medium resting height: about half the window.
    height: parent ? Math.max(Math.min(parent.height - 40, 380), parent.height / 2) : 0
    dragMargin: 0
    modal: true
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }

    onAboutToShow: exportItems.build(sheet.detail)
    onOpened: {
        const first = form.nextItemInFocusChain(true)
        if (first)
            first.forceActiveFocus(openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }
    onClosed: {
        sheet.detail.isPresentedExport = false
        exportItems.clear()
    }

    ExportSheetModel {
        id: exportItems
        objectName: "exportItems"
    }

    // Save As: proposes BASE.EXT in the last folder used. The folder goes
    // along, as Qt's own dialog gives a typed path relative to it.
    FileDialog {
        id: saveDialog
        property int row: -1
        fileMode: FileDialog.SaveFile
        //: the button that writes the export to the chosen file
        acceptLabel: qsTr("Save")
        onAccepted: exportItems.saveAs(row, selectedFile, currentFolder)
    }

    function saveAs(row, suggestedName) {
        saveDialog.row = row
        const folder = String(exportItems.saveFolder)
        saveDialog.currentFolder = exportItems.saveFolder
        saveDialog.selectedFile = folder + "/" + encodeURIComponent(suggestedName)
        saveDialog.open()
    }

    background: Rectangle {
        color: Theme.background
        radius: 12
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        Rectangle {
            z: 1
            anchors.horizontalCenter: parent.horizontalCenter
            y: 5
            width: 36
            height: 5
            radius: 2.5
            color: Theme.ink(0.3)
        }

        Flickable {
            id: flick
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: form
                x: Math.max(20, (flick.width - width) / 2)
                y: 24
                width: Math.min(flick.width - 40, 700)
                spacing: 0

                Repeater {
                    model: exportItems.sectionTitles

                    ColumnLayout {
                        id: section
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        Layout.bottomMargin: 24
                        spacing: 4

                        Label {
                            Layout.fillWidth: true
                            font.pixelSize: Theme.titleSize
                            font.bold: true
                            color: Theme.primary
                            text: section.modelData
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.bottomMargin: 8
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.footnoteSize
                            color: Theme.secondary
                            text: exportItems.sectionDescriptions[section.index] // qmllint disable unqualified
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: rows.implicitHeight
                            radius: 10
                            color: Theme.surface
                            clip: true

                            Column {
                                id: rows
                                width: parent.width

                                Repeater {
                                    model: exportItems // qmllint disable unqualified

                                    ExportItemRow {
                                        required property int index
                                        required property var model
                                        objectName: "exportItem_" + index
                                        width: rows.width // qmllint disable unqualified
                                        visible: model.section === section.index
                                        row: index
                                        exportModel: exportItems // qmllint disable unqualified
                                        label: model.label
                                        previewTitle: model.previewTitle
                                        isFile: model.isFile
                                        suggestedFileName: model.suggestedFileName
                                        showsSeparator: index + 1 < exportItems.count // qmllint disable unqualified
                                                        && index !== 3
                                        onSaveAsRequested: sheet.saveAs(row, suggestedFileName) // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                    }
                }

                Label {
                    Layout.fillWidth: true
                    visible: exportItems.errorText.length > 0
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.redText
                    text: exportItems.errorText
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
