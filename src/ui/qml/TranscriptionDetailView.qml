import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Dialogs
import Parlune

// The screen of one finished transcription: the summary line, the text or
// the segment browser, and the Export button. A recording that moved or went
// is named, with "Locate…". Escape goes back (an open sheet or menu takes it
// first); Tab goes from the content to Export, the mode switch and the back
// button.
Page {
    id: page
    property TaskStore store
    property TranscriptionLibrary library
    property string taskId
    property string fileName
    // What the search that led here looked for.
    property string searchText
    readonly property alias locateDialog: locateDialog
    // Names the screen for a screen reader, as "Parlune" names the list.
    title: page.fileName

    // The recording's new place, chosen in the Locate dialog.
    function recordingChosen(url) {
        locateError.text = ""
        detailModel.locate(url)
    }

    objectName: "detailPage"

    background: Rectangle { color: Theme.background }
    function goBack() {
        if (page.StackView.view && page.StackView.index > 0)
            page.StackView.view.pop()
    }
    Keys.onEscapePressed: page.goBack()
    // The window's Alt+Left and Back shortcut does not fire while the text
    // has the keys (it takes the key as a cursor move), so the page goes back
    // when the key comes up to it.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Back || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)) {
            page.goBack()
            event.accepted = true
        }
    }

    DetailViewModel {
        id: detailModel
        objectName: "detail"
        store: page.store
        library: page.library
        taskId: page.taskId
        fileName: page.fileName
        searchText: page.searchText
        onLocateRequested: locateDialog.open()
        availableWidth: page.width
        onIsPresentedExportChanged: {
            if (isPresentedExport)
                exportSheet.open()
        }
    }

    header: NavigationBar {
        page: page
    }
    // The transcription's menu: the corrections, find and replace.
    property Component navigationTrailing: Component {
        BarButton {
            id: menuButton
            objectName: "editMenuButton"
            symbol: "ellipsis.circle"
            //: the transcription screen's menu button
            text: qsTr("Edit")
            tooltipAllowed: !editMenu.visible // qmllint disable unqualified
            onClicked: editMenu.popup(menuButton, 0, menuButton.height) // qmllint disable unqualified
        }
    }
    // Typing in a segment from the running text: the segments show, with it open.
    function editSegment(segmentId) {
        if (segmentId < 0)
            return
        detailModel.viewMode = "segments"
        detailModel.editor.beginEditing(segmentId)
    }
    function showFind(withReplace) {
        findBar.show(withReplace)
    }

    Shortcut {
        objectName: "undoShortcut"
        sequences: KeyBindings.keys(KeyBindings.Undo, ["Ctrl+Z"])
        enabled: page.visible && detailModel.editor.canUndo
        onActivated: detailModel.editor.undo()
    }
    Shortcut {
        objectName: "redoShortcut"
        sequences: KeyBindings.keys(KeyBindings.Redo, ["Ctrl+Shift+Z", "Ctrl+Y"])
        enabled: page.visible && detailModel.editor.canRedo
        onActivated: detailModel.editor.redo()
    }
    Shortcut {
        objectName: "findShortcut"
        sequences: KeyBindings.keys(KeyBindings.Find, ["Ctrl+F"])
        enabled: page.visible && detailModel.isLoaded
        onActivated: page.showFind(false)
    }
    Shortcut {
        objectName: "replaceShortcut"
        sequences: KeyBindings.keys(KeyBindings.Replace, ["Ctrl+H"])
        enabled: page.visible && detailModel.isLoaded
        onActivated: page.showFind(true)
    }
    Shortcut {
        sequences: KeyBindings.keys(KeyBindings.FindNext, ["F3"])
        enabled: page.visible && detailModel.editor.matchCount > 0
        onActivated: detailModel.editor.findNext()
    }
    Shortcut {
        sequences: KeyBindings.keys(KeyBindings.FindPrevious, ["Shift+F3"])
        enabled: page.visible && detailModel.editor.matchCount > 0
        onActivated: detailModel.editor.findPrevious()
    }

    PopupMenu {
        id: editMenu
        objectName: "editMenu"
        onClosed: content.forceActiveFocus()
        MenuEntry {
            objectName: "undoItem"
            text: detailModel.editor.undoText
            enabled: detailModel.editor.canUndo
            onTriggered: detailModel.editor.undo()
        }
        MenuEntry {
            objectName: "redoItem"
            text: detailModel.editor.redoText
            enabled: detailModel.editor.canRedo
            onTriggered: detailModel.editor.redo()
        }
        MenuSeparator {}
        MenuEntry {
            //: the transcription screen's menu (its key: Ctrl+F)
            text: qsTr("Find…")
            onTriggered: page.showFind(false)
        }
        MenuEntry {
            //: the transcription screen's menu (its key: Ctrl+H)
            text: qsTr("Replace…")
            onTriggered: page.showFind(true)
        }
        MenuSeparator {}
        MenuEntry {
            objectName: "revertItem"
            //: the transcription screen's menu: gives back the engine's result
            text: qsTr("Revert to Original…")
            enabled: detailModel.editor.isEdited
            onTriggered: revertDialog.open()
        }
    }
    ConfirmDialog {
        id: revertDialog
        objectName: "revertDialog"
        parent: T.Overlay.overlay
        //: question before "Revert to Original"
        message: qsTr("Revert to the original transcription? Every correction is taken back; Undo brings them back.")
        //: the button that reverts to the engine's result
        confirmText: qsTr("Revert")
        onConfirmed: detailModel.editor.revertToOriginal()
    }

    // The navigation bar's centre: the switch between text and segments.
    property Component navigationCenter: Component {
        DetailModeSwitch {
            detail: detailModel // qmllint disable unqualified
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The bar's centre holds the mode switch: the file is named here.
        Label {
            objectName: "fileNameTitle"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
            font.pixelSize: Theme.headlineSize
            font.bold: true
            color: Theme.primary
            text: page.fileName
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "summary"
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 6
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.captionSize
            color: Theme.secondary
            text: detailModel.summary
        }
        CapsuleButton {
            objectName: "renameSpeakerButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            visible: detailModel.speakers.length > 0
            //: button in the transcription screen: rename one of its speakers
            text: qsTr("Rename Speaker…")
            onClicked: speakerRenameDialog.open()
        }

        FindBar {
            id: findBar
            objectName: "findBar"
            Layout.fillWidth: true
            editor: detailModel.editor
            onCloseRequested: {
                visible = false
                detailModel.editor.findText = ""
                content.forceActiveFocus()
            }
        }

        NoticeBar {
            objectName: "missingRecordingBar"
            Layout.fillWidth: true
            visible: detailModel.isRecordingMissing
            symbol: "exclamationmark.triangle.fill"
            symbolColor: Theme.yellowText
            //: the transcription's recording moved or was deleted; %1 is its file name
            message: qsTr("The recording “%1” is missing: the text is all there, but no excerpt plays.")
                         .arg(detailModel.recordingName)
            actionText: qsTr("Locate…")
            onActionTriggered: locateDialog.open()
            onDismissed: visible = false
        }
        Label {
            objectName: "loadError"
            Layout.fillWidth: true
            Layout.margins: Theme.padding
            visible: detailModel.loadError.length > 0
            text: detailModel.loadError
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.red
        }
        BusyIndicator {
            objectName: "loadingIndicator"
            Layout.alignment: Qt.AlignHCenter
            visible: !detailModel.isLoaded && detailModel.loadError.length === 0
            running: visible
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
            id: exportBar
            objectName: "exportBar"
            Layout.fillWidth: true
            z: 1
            onExportClicked: (byKeyboard) => {
                exportSheet.openedByKeyboard = byKeyboard
                detailModel.isPresentedExport = true
            }
        }
    }

    Component {
        id: transcriptView
        TranscriptionView {
            detail: detailModel // qmllint disable unqualified
            onEditRequested: (segmentId) => page.editSegment(segmentId) // qmllint disable unqualified
            onFindRequested: (replacing) => page.showFind(replacing) // qmllint disable unqualified
        }
    }
    Component {
        id: regularBrowser
        SegmentBrowserView { detail: detailModel } // qmllint disable unqualified
    }
    Component {
        id: compactBrowser
        SegmentCompactBrowserView { detail: detailModel } // qmllint disable unqualified
    }

    FileDialog {
        id: locateDialog
        objectName: "locateDialog"
        //: title of the file dialog that finds a recording that moved
        title: qsTr("Locate “%1”").arg(detailModel.recordingName)
        fileMode: FileDialog.OpenFile
        onAccepted: page.recordingChosen(selectedFile)
        // Keys go back to the text or the segments.
        onVisibleChanged: {
            if (!visible)
                content.forceActiveFocus()
        }
    }
    Connections {
        target: detailModel
        function onLocateFailed(reason) { locateError.text = reason }
    }
    Label {
        id: editMessage
        objectName: "editMessage"
        visible: text.length > 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 100
        width: Math.min(implicitWidth, parent.width - 32)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.red
        text: detailModel.editor.message
    }
    Label {
        id: locateError
        objectName: "locateError"
        visible: text.length > 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 80
        textFormat: Text.PlainText
        color: Theme.red
    }

    SpeakerRenameDialog {
        id: speakerRenameDialog
        objectName: "speakerRenameDialog"
        parent: T.Overlay.overlay
        detail: detailModel
        onClosed: content.forceActiveFocus()
    }

    ExportSheet {
        id: exportSheet
        objectName: "exportSheet"
        parent: T.Overlay.overlay
        detail: detailModel
    }
    Connections {
        target: exportSheet
        // Keys go back to the text or the segments.
        function onClosed() { content.forceActiveFocus() }
    }
}
