import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Dialogs
import Parlune

// The one window: a navigation stack whose root is the main screen, with
// the pickers, the settings sheet and the review prompt. Files dropped onto
// the window are added like picked ones. Alt+Left (and the Back key) goes
// back, Ctrl+O opens files, Ctrl+Q quits (asking first while transcriptions
// run or wait, as closing the window does); Escape goes back from the page
// itself, so that an open popup, sheet or menu takes it first. The program
// hands the window its screen model.
ApplicationWindow {
    id: window
    required property MainScreenModel screenModel
    // Mirrored for a language written from right to left (the program takes
    // the direction from the locale), popups and sheets included.
    LayoutMirroring.enabled: AppInfo.rightToLeft
    LayoutMirroring.childrenInherit: true
    // The desktop's colour scheme; light without one.
    property ColorScheme colorScheme: null
    // The question was answered: the window may go.
    property bool quitConfirmed: false
    readonly property alias stack: stack
    readonly property alias settingsSheet: settingsSheet
    readonly property alias filesDialog: filesDialog
    readonly property alias modelFileDialog: modelFileDialog
    readonly property alias videosDialog: videosDialog
    readonly property alias quitDialog: quitDialog

    // Ctrl+Q and the window's close button: quits, unless transcriptions run
    // or wait; then it asks first.
    function requestQuit() {
        if (!quitConfirmed && screenModel.quitQuestion.length > 0) {
            quitDialog.open()
            return
        }
        quitConfirmed = true
        Qt.quit()
    }
    onClosing: (close) => {
        if (quitConfirmed || screenModel.quitQuestion.length === 0)
            return
        close.accepted = false
        quitDialog.open()
    }

    // Back to the previous screen (the back key; each page has its own button).
    function goBack() {
        if (stack.depth > 1)
            stack.pop()
    }

    // Glob patterns that match the extensions in any letter case. The dialog
    // shows the filter's name only (HideNameFilterDetails).
    function anyCasePatterns(extensions) {
        return extensions.map(extension => "*." + extension.split("").map(
            c => c.toLowerCase() === c.toUpperCase() ? c : "[" + c.toLowerCase() + c.toUpperCase() + "]").join(""))
            .join(" ")
    }

    // A filter's name without its patterns: "Audio and video files".
    function filterName(filter) {
        const patterns = filter.lastIndexOf(" (")
        return patterns > 0 ? filter.substring(0, patterns) : filter
    }
    // Qt's own file dialog (where the desktop has no portal) lists its
    // filters as given, patterns and all, cut off ("Audio and video files
    // (*.[w"); the desktop's dialog names them only. Its list of filters is
    // made to show the names too; it still selects by the whole filter.
    function showFilterNames(dialog) {
        const combo = filterBox(window.contentItem.parent, dialog.nameFilters)
        if (!combo)
            return
        combo.displayText = Qt.binding(() => window.filterName(combo.currentText))
        combo.delegate = filterNameDelegate
    }
    // The combo box that lists these filters, among the window's items (the dialog's lie in its overlay).
    function filterBox(item, filters) {
        // A list property, which Qt 6.4 cannot walk with for…of.
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            const combo = child as T.ComboBox
            if (combo && combo.count === filters.length && combo.textAt(0) === filters[0])
                return combo
            const found = filterBox(child, filters)
            if (found)
                return found
        }
        return null
    }
    Component {
        id: filterNameDelegate
        ItemDelegate {
            required property int index
            required property string modelData
            width: ListView.view ? ListView.view.width : implicitWidth
            text: window.filterName(modelData) // qmllint disable unqualified
            highlighted: ListView.view ? ListView.view.currentIndex === index : false
        }
    }

    width: 1024
    height: 768
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Parlune"
    color: Theme.background
    Binding {
        target: Theme
        property: "dark"
        value: window.colorScheme !== null && window.colorScheme.dark
    }
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    palette.window: Theme.background
    palette.base: Theme.surface
    palette.text: Theme.primary
    palette.windowText: Theme.primary
    palette.buttonText: Theme.primary
    palette.highlight: Theme.accent
    // Qt Quick's own buttons (the model list's): its light grey where it is light.
    palette.button: Theme.dark ? Theme.lightGrey : "#e0e0e0"

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        focus: true
        // The page shown takes the keys (the list again after going back).
        onCurrentItemChanged: {
            if (currentItem)
                currentItem.forceActiveFocus()
        }
        // The page coming back is made visible by the transition, and only a
        // visible item takes the keys.
        onBusyChanged: {
            if (!busy && currentItem)
                currentItem.forceActiveFocus()
        }
        // The mouse's back button goes back too.
        TapHandler {
            acceptedButtons: Qt.BackButton
            onTapped: window.goBack()
        }
        initialItem: MainPage {
            id: mainPage
            screenModel: window.screenModel
            onSettingsRequested: {
                // Opened by key: its first control shows the focus.
                settingsSheet.openedByKeyboard = mainPage.focusReasonBeforePopup === Qt.TabFocusReason
                settingsSheet.open()
            }
            onFilesRequested: filesDialog.open()
            onCameraRollRequested: videosDialog.open()
            onModelFileRequested: modelFileDialog.open()
            onOpenTask: (taskId, baseName) => stack.push(Qt.resolvedUrl("TranscriptionDetailView.qml"), {
                store: window.screenModel.store,
                library: window.screenModel.library,
                taskId: taskId,
                fileName: baseName,
                searchText: window.screenModel.search.query
            })
        }
    }

    // Each key once (see KeyBindings): Alt+Left is also X11's Back.
    Shortcut {
        objectName: "backShortcut"
        sequences: KeyBindings.keys(KeyBindings.Back, ["Alt+Left", "Back"])
        enabled: stack.depth > 1
        onActivated: window.goBack()
    }
    Shortcut {
        objectName: "openShortcut"
        sequences: KeyBindings.keys(KeyBindings.Open, ["Ctrl+O"])
        onActivated: {
            mainPage.rememberFocus()
            filesDialog.open()
        }
    }
    Shortcut {
        objectName: "quitShortcut"
        sequences: KeyBindings.keys(KeyBindings.Quit, ["Ctrl+Q"])
        context: Qt.ApplicationShortcut
        onActivated: window.requestQuit()
    }

    DropArea {
        id: dropArea
        anchors.fill: parent
        onEntered: (drag) => drag.accepted = drag.hasUrls
        onDropped: (drop) => {
            if (!drop.hasUrls)
                return
            window.screenModel.dropFiles(drop.urls)
            drop.acceptProposedAction()
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: dropArea.containsDrag
        color: Qt.rgba(0, 0.478, 1, 0.06)
        border.width: 3
        border.color: Theme.accent
    }

    FileDialog {
        id: filesDialog
        title: qsTr("Open Audio or Video File")
        // Several files at once: each becomes a task, in the order chosen.
        fileMode: FileDialog.OpenFiles
        options: FileDialog.HideNameFilterDetails // qmllint disable
        nameFilters: [
            //: file dialog filter: recordings and saved transcriptions together
            qsTr("Audio, video and transcription files") + " ("
                + window.anyCasePatterns(window.screenModel.openableExtensions) + ")",
            qsTr("Audio and video files") + " ("
                + window.anyCasePatterns(window.screenModel.mediaExtensions) + ")",
            //: file dialog filter: transcriptions saved as json
            qsTr("Saved transcriptions") + " (" + window.anyCasePatterns(["json"]) + ")"
        ]
        onAccepted: window.screenModel.importFiles(selectedFiles)
        onVisibleChanged: {
            if (visible)
                Qt.callLater(window.showFilterNames, filesDialog) // qmllint disable
            else
                mainPage.restoreFocus()
        }
    }
    FileDialog {
        id: videosDialog
        //: title of the file dialog that opens in the videos folder (English: "Videos Folder")
        title: qsTr("Camera Roll")
        fileMode: FileDialog.OpenFiles
        currentFolder: window.screenModel.videosFolder
        options: FileDialog.HideNameFilterDetails // qmllint disable
        nameFilters: [qsTr("Videos") + " (" + window.anyCasePatterns(window.screenModel.videoExtensions) + ")"]
        onAccepted: window.screenModel.importFiles(selectedFiles)
        onVisibleChanged: {
            if (visible)
                Qt.callLater(window.showFilterNames, videosDialog) // qmllint disable
            else
                mainPage.restoreFocus()
        }
    }

    FileDialog {
        id: modelFileDialog
        //: the file dialog that picks a whisper.cpp model file
        title: qsTr("Choose Model File")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Speech models") + " (*.bin)", qsTr("All files") + " (*)"]
        onAccepted: window.screenModel.models.chooseFile(selectedFile)
    }

    FolderDialog {
        id: recordingsFolderDialog
        objectName: "recordingsFolderDialog"
        //: title of the folder dialog that picks where recordings are kept
        title: qsTr("Choose Recordings Folder")
        currentFolder: window.screenModel.recorder ? window.screenModel.recorder.recordingsFolderUrl : ""
        onAccepted: window.screenModel.recorder.chooseRecordingsFolder(selectedFolder)
    }

    SettingsSheet {
        id: settingsSheet
        parent: T.Overlay.overlay
        models: window.screenModel.models
        library: window.screenModel.library
        preference: window.screenModel.preference
        vocabulary: window.screenModel.vocabulary
        recorder: window.screenModel.recorder
        onModelFileRequested: modelFileDialog.open()
        onRecordingsFolderRequested: recordingsFolderDialog.open()
        onClosed: mainPage.restoreFocus()
    }

    // Quitting stops the transcriptions that run or wait; they come back as
    // interrupted at the next start.
    ConfirmDialog {
        id: quitDialog
        objectName: "quitDialog"
        parent: T.Overlay.overlay
        message: window.screenModel.quitQuestion
        //: button of the question before quitting while transcriptions run
        confirmText: qsTr("Quit")
        onConfirmed: {
            window.quitConfirmed = true
            Qt.quit()
        }
        onClosed: mainPage.restoreFocus()
    }

    ReviewToast {
        id: reviewToast
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 92
        Connections {
            target: window.screenModel.review
            function onRequested() { reviewToast.show() }
        }
    }
}
