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
        // A dialog opened from the sheet goes with it.
        saveDialog.close()
        sheet.detail.isPresentedExport = false
        exportItems.clear()
    }

    ExportSheetModel {
        id: exportItems
        objectName: "exportItems"
    }

    // Save As: proposes BASE.EXT in the last folder used. The folder goes
    // along, as Qt's own dialog gives a typed path relative to it. Qt's own
    // dialog (where the desktop offers none) opens with the keys in its list
    // of files, where a typed path goes to the folder bar: they go to the
    // name field instead, with the name before the extension selected. Tab
    // stays inside the dialog and Escape closes it alone; the keys then go
    // back to the item it was opened from.
    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        property int row: -1
        property Item openedFrom
        fileMode: FileDialog.SaveFile
        //: the button that writes the export to the chosen file
        acceptLabel: qsTr("Save")
        onAccepted: exportItems.saveAs(row, selectedFile, currentFolder)
        onVisibleChanged: {
            if (visible)
                nameFieldFocus.start()
            else if (openedFrom && sheet.opened)
                openedFrom.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    // Once the dialog has opened and given its own list the focus.
    Timer {
        id: nameFieldFocus
        interval: 0
        onTriggered: sheet.focusNameField()
    }

    function saveAs(row, suggestedName, openedFrom) {
        saveDialog.row = row
        saveDialog.openedFrom = openedFrom ? openedFrom : null
        const folder = String(exportItems.saveFolder)
        saveDialog.currentFolder = exportItems.saveFolder
        saveDialog.selectedFile = folder + "/" + encodeURIComponent(suggestedName)
        saveDialog.open()
    }

    // The shown item of that name in the window's overlay, where Qt's own
    // dialogs lie; null when the desktop's dialog is used.
    function findShown(item, name) {
        if (item.objectName === name && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findShown(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function focusNameField() {
        const overlay = sheet.T.Overlay.overlay
        const field = overlay ? findShown(overlay, "fileNameTextField") as T.TextField : null
        if (!field)
            return
        field.forceActiveFocus(Qt.TabFocusReason)
        const dot = field.text.lastIndexOf(".")
        field.select(0, dot > 0 ? dot : field.text.length)
    }

    // The focused item wholly in view, below the sheet's top edge and above
    // the error line.
    function showItem(item) {
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        const margin = 8
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (bottom + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, bottom + margin - flick.height)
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
            objectName: "exportFlickable"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: errorBar.top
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
                            // The leading edge, also when mirrored.
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: Theme.titleSize
                            font.bold: true
                            color: Theme.primary
                            text: section.modelData
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.bottomMargin: 8
                            horizontalAlignment: Text.AlignLeft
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
                                        onSaveAsRequested: sheet.saveAs(row, suggestedFileName, this) // qmllint disable unqualified
                                        onFocused: sheet.showItem(this) // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Why the last save failed, always in view at the sheet's foot.
        Rectangle {
            id: errorBar
            objectName: "exportErrorBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: visible ? errorLabel.implicitHeight + 20 : 0
            visible: exportItems.errorText.length > 0
            color: Theme.background
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: Theme.ink(0.15)
            }
            Label {
                id: errorLabel
                objectName: "exportError"
                x: form.x
                width: form.width
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.redText
                text: exportItems.errorText
                textFormat: Text.PlainText
            }
        }
    }
}
