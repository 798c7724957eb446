import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Parlune

// The main screen: the search field, the task list (or the empty state),
// the engine banner and notices above it and the import bar below it;
// settings and the default language sit in the navigation bar.
//
// Keys: Tab goes from the settings button to the language button and the
// search field, then row by row (each row, then its button) to the import
// button and round again; Up, Down, Home and End move between rows; Return
// opens a finished row, Delete removes the selected one (Ctrl+Z takes it
// back while the notice shows), the menu key opens its context menu; Ctrl+F
// goes to the search field.
Page {
    id: page
    required property MainScreenModel screenModel
    readonly property alias list: list
    readonly property alias importButton: importBar.button
    readonly property Item importBarLastButton: importBar.lastButton
    readonly property alias searchField: searchField
    // The navigation bar's buttons, once made.
    property Item settingsButton
    property Item languageButton
    // Where the keyboard focus goes back to when a sheet or dialog closes.
    property Item focusBeforePopup
    property int focusReasonBeforePopup: Qt.OtherFocusReason

    signal settingsRequested()
    signal filesRequested()
    signal cameraRollRequested()
    signal modelFileRequested()
    signal openTask(string taskId, string baseName)

    // The focus, and its reason (which decides the focus ring), also for an
    // item that has the focus already: a list gives its current row the
    // focus by itself, for no reason.
    function giveFocus(item, reason) {
        item.forceActiveFocus(reason)
        // Qt 6.4's `as` knows the controls by their template types only.
        const control = item as T.Control
        if (control)
            control.focusReason = reason
    }
    // Keyboard focus onto the row at `place` (held inside the list), or onto
    // the import button when there is no row.
    function focusRow(place, reason) {
        if (list.count === 0) {
            giveFocus(importBar.button, reason)
            return
        }
        list.currentIndex = Math.max(0, Math.min(place, list.count - 1))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
        giveFocus(list.currentItem, reason)
    }
    // The last control of the row at `place`: its button, or the row itself.
    function focusRowEnd(place, reason) {
        focusRow(place, reason)
        const row = list.currentItem as TaskRow
        if (row && row.actionButton)
            giveFocus(row.actionButton, reason)
    }
    // Tab (forward) or Shift+Tab out of the row at `place`.
    function leaveRow(place, forward) {
        if (forward && place + 1 < list.count)
            focusRow(place + 1, Qt.TabFocusReason)
        else if (forward)
            page.giveFocus(importBar.button, Qt.TabFocusReason)
        else if (place > 0)
            focusRowEnd(place - 1, Qt.BacktabFocusReason)
        else
            page.giveFocus(searchField, Qt.BacktabFocusReason)
    }
    function rememberFocus() {
        const item = Window.activeFocusItem
        focusBeforePopup = item
        const control = item as T.Control
        focusReasonBeforePopup = control && control.visualFocus
                                 ? Qt.TabFocusReason : Qt.OtherFocusReason
    }
    // A sheet, dialog or menu closed: the keys go back where they were.
    function restoreFocus() {
        if (focusBeforePopup && focusBeforePopup.visible) {
            giveFocus(focusBeforePopup, focusReasonBeforePopup)
            // The list may have been laid out anew meanwhile (a transcription
            // shown over it): the row shows again where the keys are.
            if (inCurrentRow(focusBeforePopup))
                list.positionViewAtIndex(list.currentIndex, ListView.Contain)
        } else {
            focusRow(list.currentIndex, focusReasonBeforePopup)
        }
    }
    function inCurrentRow(item) {
        for (let at = item; at; at = at.parent) {
            if (at === list.currentItem)
                return true
        }
        return false
    }
    function openLanguagePicker(button) {
        rememberFocus()
        languagePicker.parent = button
        languagePicker.x = button.width - languagePicker.width
        languagePicker.y = button.height
        languagePicker.open()
    }
    function openTranscribeMenu(button, taskId, place) {
        rememberFocus()
        transcribeMenu.taskId = taskId
        transcribeMenu.place = place
        transcribeMenu.translates = screenModel.translates(taskId)
        transcribeMenu.labelsSpeakers = screenModel.labelsSpeakersByChannel(taskId)
        transcribeMenu.parent = button
        transcribeMenu.x = button.width - transcribeMenu.width
        transcribeMenu.y = button.height + 4
        transcribeMenu.open()
    }
    function remove(taskId, place, byKeyboard) {
        screenModel.remove(taskId)
        // The next row (or the one before the last) takes the keys.
        if (byKeyboard)
            Qt.callLater(page.focusRow, place, Qt.TabFocusReason) // qmllint disable
    }

    // Back from a transcription: the keys go back to its row.
    StackView.onActivated: {
        if (focusBeforePopup)
            restoreFocus()
    }

    objectName: "mainPage"
    title: "Parlune"
    background: Rectangle { color: Theme.background }

    property Component navigationLeading: Component {
        BarButton {
            objectName: "settingsButton"
            symbol: "gearshape"
            text: qsTr("Settings")
            onClicked: {
                page.rememberFocus() // qmllint disable unqualified
                page.settingsRequested()
            }
            Keys.onTabPressed: page.giveFocus(page.languageButton, Qt.TabFocusReason) // qmllint disable unqualified
            Keys.onBacktabPressed: page.giveFocus(page.importBarLastButton, Qt.BacktabFocusReason) // qmllint disable unqualified
            Component.onCompleted: page.settingsButton = this
        }
    }
    property Component navigationTrailing: Component {
        BarButton {
            id: globe
            objectName: "languageButton"
            symbol: "globe"
            text: qsTr("Audio Source Language")
            tooltipAllowed: !languagePicker.visible // qmllint disable unqualified
            onClicked: page.openLanguagePicker(globe) // qmllint disable unqualified
            Keys.onTabPressed: page.giveFocus(page.searchField, Qt.TabFocusReason) // qmllint disable unqualified
            Keys.onBacktabPressed: page.giveFocus(page.settingsButton, Qt.BacktabFocusReason) // qmllint disable unqualified
            Component.onCompleted: page.languageButton = this
        }
    }

    header: Column {
        NavigationBar {
            width: parent.width
            page: page
        }
        EngineBanner {
            objectName: "engineBanner"
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            visible: page.screenModel.queue.hasEngineError
            message: page.screenModel.queue.engineError
            models: page.screenModel.models
            loading: page.screenModel.queue.engineLoading
            onChooseFileRequested: page.modelFileRequested()
        }
        NoticeBar {
            objectName: "noticeBar"
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            visible: page.screenModel.notice.length > 0
            message: page.screenModel.notice
            onDismissed: page.screenModel.dismissNotice()
        }
        NoticeBar {
            objectName: "libraryNoticeBar"
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            visible: page.screenModel.library.notice.length > 0
            message: page.screenModel.library.notice
            onDismissed: page.screenModel.library.dismissNotice()
        }
        // Rows selected for an action on several: how many, and the export of the finished ones.
        NoticeBar {
            objectName: "selectionBar"
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            visible: page.screenModel.tasks.selectedCount > 0
            //: notice above the list: how many rows are selected (Ctrl+click, Shift+click, Ctrl+A)
            message: qsTr("%1 selected").arg(page.screenModel.tasks.selectedCount)
            symbol: "checkmark.circle.fill"
            symbolColor: Theme.accent
            //: button of the selection notice: export the finished transcriptions selected into a folder
            actionText: page.screenModel.tasks.selectedFinishedIds.length > 0 ? qsTr("Export…") : ""
            onActionTriggered: page.openBatchExport()
            onDismissed: page.screenModel.tasks.clearSelection()
        }
        NoticeBar {
            objectName: "undoNoticeBar"
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            visible: page.screenModel.undoNotice.length > 0
            message: page.screenModel.undoNotice
            symbol: "trash"
            symbolColor: Theme.secondary
            //: button of the notice about a deleted row (its key: Ctrl+Z)
            actionText: qsTr("Undo")
            onActionTriggered: page.screenModel.undoRemove()
            onDismissed: page.screenModel.dismissUndo()
        }
        Item {
            width: Math.min(parent.width, Theme.maxContentWidth)
            x: (parent.width - width) / 2
            implicitHeight: searchField.implicitHeight + 10
            SearchField {
                id: searchField
                anchors.left: parent.left
                anchors.right: clearFinishedButton.visible ? clearFinishedButton.left : parent.right
                anchors.leftMargin: Theme.padding
                anchors.rightMargin: clearFinishedButton.visible ? 8 : Theme.padding
                anchors.bottom: parent.bottom
                onTextChanged: page.screenModel.search.query = text
                onFirstHitRequested: page.focusRow(0, Qt.TabFocusReason)
                onLeaveRequested: (forward) => {
                    if (forward)
                        page.focusRow(Math.max(list.currentIndex, 0), Qt.TabFocusReason)
                    else if (page.languageButton)
                        page.giveFocus(page.languageButton, Qt.BacktabFocusReason)
                }
                // Escape in an empty field hands the keys back to the list.
                Keys.onEscapePressed: (event) => {
                    if (text.length > 0) {
                        clear()
                    } else {
                        page.focusRow(Math.max(list.currentIndex, 0), Qt.OtherFocusReason)
                    }
                }
            }
            // The finished rows leave the list; the library keeps them. The
            // rows' menu offers it too, for the keyboard.
            CapsuleButton {
                id: clearFinishedButton
                objectName: "clearFinishedButton"
                anchors.right: parent.right
                anchors.rightMargin: Theme.padding
                anchors.verticalCenter: searchField.verticalCenter
                visible: page.screenModel.store.doneCount > 0 && !page.screenModel.search.isSearching
                //: button beside the search field: finished rows leave the list (the library keeps them)
                text: qsTr("Clear Finished")
                // Outside the page's Tab cycle: the keyboard has the rows' menu.
                focusPolicy: Qt.NoFocus
                onClicked: page.screenModel.clearFinished()
            }
        }
    }

    footer: ImportBar {
        id: importBar
        loading: page.screenModel.intake.isLoadingFile
        recordAvailable: page.screenModel.recorder !== null && page.screenModel.recorder.available
        recordUnavailableReason: page.screenModel.recorder ? page.screenModel.recorder.unavailableReason : ""
        recording: page.screenModel.recorder !== null && page.screenModel.recorder.recording
        onRecordRequested: page.openRecordPanel()
        onCameraRollRequested: {
            page.rememberFocus()
            page.cameraRollRequested()
        }
        onFilesRequested: {
            page.rememberFocus()
            page.filesRequested()
        }
        onLeaveRequested: (forward) => {
            if (forward && page.settingsButton)
                page.giveFocus(page.settingsButton, Qt.TabFocusReason)
            else if (!forward && list.count > 0)
                page.focusRowEnd(list.count - 1, Qt.BacktabFocusReason)
            else if (!forward && page.languageButton)
                page.giveFocus(page.languageButton, Qt.BacktabFocusReason)
        }
    }

    function openBatchExport() {
        rememberFocus()
        batchExportSheet.taskIds = screenModel.tasks.selectedFinishedIds
        batchExportSheet.open()
    }
    BatchExportSheet {
        id: batchExportSheet
        parent: T.Overlay.overlay
        batchExport: page.screenModel.batchExport
        onClosed: page.restoreFocus()
    }
    Shortcut {
        objectName: "selectAllShortcut"
        sequences: KeyBindings.keys(KeyBindings.SelectAll, ["Ctrl+A"])
        enabled: page.StackView.status === StackView.Active && !searchField.activeFocus && list.count > 0
        onActivated: page.screenModel.selectAll()
    }

    function openRecordPanel() {
        if (recordPanelLoader.item)
            recordPanelLoader.item.open() // qmllint disable type
    }

    Loader {
        id: recordPanelLoader
        active: page.screenModel.recorder !== null
        sourceComponent: RecordPanel {
            recorder: page.screenModel.recorder // qmllint disable unqualified
            languageNames: page.screenModel.languageNames // qmllint disable unqualified
            parent: page.contentItem // qmllint disable unqualified
            width: Math.min(page.width - 2 * Theme.padding, 520) // qmllint disable unqualified
            x: (page.width - width) / 2 // qmllint disable unqualified
            y: page.contentItem.height - height - 8 // qmllint disable unqualified
        }
    }

    Shortcut {
        objectName: "recordShortcut"
        sequences: ["Ctrl+R"]
        enabled: page.StackView.status === StackView.Active && page.screenModel.recorder !== null
        onActivated: page.openRecordPanel()
    }

    Shortcut {
        objectName: "searchShortcut"
        sequences: KeyBindings.keys(KeyBindings.Find, ["Ctrl+F"])
        enabled: page.StackView.status === StackView.Active
        onActivated: {
            searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            searchField.selectAll()
        }
    }
    Shortcut {
        objectName: "undoShortcut"
        sequences: KeyBindings.keys(KeyBindings.Undo, ["Ctrl+Z"])
        // Only on the list: a transcription opened meanwhile has an undo of its own.
        enabled: page.StackView.status === StackView.Active && page.screenModel.undoNotice.length > 0
                 && !searchField.activeFocus
        onActivated: page.screenModel.undoRemove()
    }

    // A search without hits says so.
    Label {
        objectName: "noHits"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.padding, 520)
        visible: list.count === 0 && page.screenModel.search.isSearching && page.screenModel.search.isCurrent
        //: the main list shows no task for what was searched
        text: qsTr("Nothing matches “%1”.").arg(page.screenModel.search.query)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySize
        color: Theme.secondary
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        width: Math.min(parent.width, 640)
        // Not while the kept list is read, nor when a search finds nothing.
        visible: list.count === 0 && page.screenModel.library.isLoaded && !page.screenModel.search.isSearching
        videoExtensions: page.screenModel.videoExtensions
        audioExtensions: page.screenModel.audioExtensions
    }

    ListView {
        id: list
        objectName: "taskList"
        // A readable width on a wide window, centred (the list lays out its rows' x itself).
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Theme.maxContentWidth)
        visible: count > 0
        clip: true
        focus: true
        currentIndex: -1
        // The rows move the focus themselves (see TaskRow).
        keyNavigationEnabled: false
        topMargin: 6
        bottomMargin: 12
        model: page.screenModel.search
        // Shown whenever the rows do not all fit, not only while scrolling.
        ScrollBar.vertical: ScrollBar {
            objectName: "taskListScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        Accessible.role: Accessible.List
        //: accessible name of the main list
        Accessible.name: qsTr("Files")

        // The list itself has the keys only while no row is current.
        Keys.onTabPressed: page.focusRow(0, Qt.TabFocusReason)
        Keys.onBacktabPressed: page.giveFocus(searchField, Qt.BacktabFocusReason)
        Keys.onDownPressed: page.focusRow(0, Qt.TabFocusReason)

        delegate: TaskRow {
            id: taskRow
            onOpenRequested: {
                page.rememberFocus() // qmllint disable unqualified
                page.openTask(model.taskId, model.baseName) // qmllint disable unqualified
            }
            onTranscribeRequested: page.screenModel.transcribe(model.taskId) // qmllint disable unqualified
            onTranscribeAgainRequested: page.screenModel.transcribeAgain(model.taskId) // qmllint disable unqualified
            onRetryRequested: page.screenModel.retry(model.taskId) // qmllint disable unqualified
            onClearFinishedRequested: page.screenModel.clearFinished() // qmllint disable unqualified
            onSelectToggleRequested: {
                page.screenModel.tasks.setSelected(model.taskId, !model.selected) // qmllint disable unqualified
                list.currentIndex = index
            }
            onSelectRangeRequested: page.screenModel.selectRange(Math.max(list.currentIndex, 0), index) // qmllint disable unqualified
            onLanguageMenuRequested: (button) => page.openTranscribeMenu(button, model.taskId, index)
            onCancelRequested: page.screenModel.cancel(model.taskId) // qmllint disable unqualified
            onDeleteRequested: page.remove(model.taskId, index, taskRow.visualFocus) // qmllint disable unqualified
            onLeaveRequested: (forward) => page.leaveRow(index, forward)
            onMoveRequested: (place) => {
                if (place >= 0 && place < list.count)
                    page.focusRow(place, Qt.TabFocusReason)
            }
        }

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
        displaced: Transition {
            NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
        }
    }

    // The language new files and a plain "Transcribe" use. It opens on the
    // current choice; typing a name's first letters moves to it.
    PopupMenu {
        id: languagePicker
        objectName: "languagePicker"
        width: 260
        currentChoice: page.screenModel.defaultLanguageIndex + 1
        typeAhead: true
        onClosed: page.restoreFocus()
        MenuEntry {
            //: menu section: pick the spoken language
            text: qsTr("Audio Source Language")
            enabled: false
            implicitHeight: 30
            font.pixelSize: Theme.footnoteSize
        }
        Instantiator {
            model: page.screenModel.languageNames
            delegate: CheckMenuItem {
                required property int index
                required property string modelData
                text: modelData
                marked: index === page.screenModel.defaultLanguageIndex // qmllint disable unqualified
                onTriggered: page.screenModel.defaultLanguageIndex = index // qmllint disable unqualified
            }
            onObjectAdded: (index, object) => languagePicker.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => languagePicker.removeItem(object)
        }
    }

    // A row's "Transcribe" in a chosen language, and what its runs do besides:
    // translate into English, label speakers by channel (kept with the task).
    PopupMenu {
        id: transcribeMenu
        objectName: "transcribeMenu"
        property string taskId
        property int place: -1
        property bool translates: false
        property bool labelsSpeakers: false
        // The run options and their separator stand above the languages.
        readonly property int languagesStart: 3
        width: 260
        // At the default language: the separator follows automatic detection.
        currentChoice: languagesStart
                       + (page.screenModel.defaultLanguageIndex === 0 ? 0 : page.screenModel.defaultLanguageIndex + 1)
        typeAhead: true
        onClosed: page.restoreFocus()
        CheckMenuItem {
            objectName: "translateItem"
            //: menu of the Transcribe button: the file's runs translate what is said into English
            text: qsTr("Translate into English")
            marked: transcribeMenu.translates
            onTriggered: page.screenModel.setTranslates(transcribeMenu.taskId, !transcribeMenu.translates)
        }
        CheckMenuItem {
            objectName: "speakersItem"
            //: menu of the Transcribe button: name each segment's speaker by the loudest channel
            text: qsTr("Speakers: by channel")
            marked: transcribeMenu.labelsSpeakers
            onTriggered: page.screenModel.setLabelsSpeakersByChannel(transcribeMenu.taskId,
                                                                     !transcribeMenu.labelsSpeakers)
        }
        MenuSeparator {}
        MenuEntry {
            //: menu: transcribe this file with language auto-detection
            text: qsTr("Auto detect audio language")
            implicitHeight: 34
            font.pixelSize: Theme.calloutSize
            onTriggered: page.screenModel.transcribe(transcribeMenu.taskId, 0)
        }
        MenuSeparator {}
        Instantiator {
            // Automatic detection is the list's first entry and stands above.
            model: page.screenModel.languageNames.slice(1) // qmllint disable
            delegate: MenuEntry {
                required property int index
                required property string modelData
                text: modelData
                implicitHeight: 34
                font.pixelSize: Theme.calloutSize
                onTriggered: page.screenModel.transcribe(transcribeMenu.taskId, index + 1) // qmllint disable unqualified
            }
            onObjectAdded: (index, object) => transcribeMenu.insertItem(transcribeMenu.languagesStart + index + 2, object)
            onObjectRemoved: (index, object) => transcribeMenu.removeItem(object)
        }
    }

    // A file added shows: the list scrolls to its row (the last of several).
    Connections {
        target: page.screenModel
        function onTaskAdded(row) {
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Contain)
        }
    }

    // The first appearance starts the queue's monitoring.
    Component.onCompleted: screenModel.start()
}
