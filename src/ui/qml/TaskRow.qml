import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// One task of the main list. A finished task opens its transcription (click,
// Return or Space); any row is deleted by swiping it left, by its context menu
// or with the Delete key. Tab visits the row, then its button; where the focus
// goes from there is the list's to say (`leaveRequested`).
SwipeDelegate {
    id: row
    required property var model
    required property int index
    // The row's button, when it shows one.
    readonly property Item actionButton: row.model.actionControl !== "none" ? actionLoader.item : null

    signal openRequested()
    signal transcribeRequested()
    signal transcribeAgainRequested()
    signal retryRequested()
    signal clearFinishedRequested()
    // Ctrl+click or Ctrl+Space: the row joins or leaves the selection;
    // Shift+click: the rows from the current one to this are selected.
    signal selectToggleRequested()
    signal selectRangeRequested()
    signal languageMenuRequested(Item button)
    signal cancelRequested()
    signal deleteRequested()
    // Tab out of the row (forward) or Shift+Tab out of it (backward).
    signal leaveRequested(bool forward)
    // Up, Down, Home, End: the row at this place should take the focus.
    signal moveRequested(int place)

    // Shows the failed task's message, as the warning button does.
    function openErrorPopover() {
        if (row.model.actionControl === "error")
            errorPopover.open()
    }
    // What a click, Return or Space does.
    function activate() {
        if (row.model.canOpen)
            row.openRequested()
        else if (row.model.actionControl === "error")
            row.openErrorPopover()
    }
    function openContextMenu(x, y) {
        contextMenu.popup(row, x, y)
    }

    objectName: "taskRow"
    width: ListView.view ? ListView.view.width : implicitWidth
    text: model.fileName
    hoverEnabled: true
    leftPadding: Theme.padding
    rightPadding: Theme.padding
    topPadding: 8
    bottomPadding: 8
    Accessible.name: model.fileName
    Accessible.selectable: true
    Accessible.selected: model.selected
    Accessible.description: secondaryLine.text + (model.statusText ? ", " + model.statusText : "")
                            + (model.snippet ? ", " + plainText(model.snippet) : "")
    // A screen reader opens the row as a click does.
    Accessible.onPressAction: row.activate()

    // The snippet's words without their bold, for a screen reader.
    function plainText(rich) {
        return rich.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
                   .replace(/&quot;/g, "\"").replace(/&amp;/g, "&")
    }

    onClicked: {
        // A click on a row swiped open closes it again.
        if (swipe.position !== 0) {
            swipe.close()
            return
        }
        // Ctrl or Shift picks rows rather than opening one.
        const held = KeyBindings.heldModifiers()
        if (held & Qt.ControlModifier)
            selectToggleRequested()
        else if (held & Qt.ShiftModifier)
            selectRangeRequested()
        else
            activate()
    }
    onPressed: {
        // Shift+click keeps the current row: the stretch picked starts there.
        if (ListView.view && !(KeyBindings.heldModifiers() & Qt.ShiftModifier))
            ListView.view.currentIndex = index
        forceActiveFocus(Qt.MouseFocusReason)
    }

    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onDeletePressed: deleteRequested()
    Keys.onTabPressed: {
        if (actionButton)
            actionButton.forceActiveFocus(Qt.TabFocusReason)
        else
            leaveRequested(true)
    }
    Keys.onBacktabPressed: leaveRequested(false)
    Keys.onUpPressed: moveRequested(index - 1)
    Keys.onDownPressed: moveRequested(index + 1)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space && (event.modifiers & Qt.ControlModifier)) {
            selectToggleRequested()
        } else if (event.key === Qt.Key_Home) {
            moveRequested(0)
        } else if (event.key === Qt.Key_End) {
            moveRequested(ListView.view ? ListView.view.count - 1 : index)
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            openContextMenu(row.width / 2, row.height / 2)
        } else {
            return
        }
        event.accepted = true
    }

    background: Rectangle {
        color: row.model.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
             : row.model.canOpen && row.down ? Qt.darker(Theme.background, 1.06)
             : row.model.canOpen && row.hovered ? Qt.darker(Theme.background, 1.03)
             : Theme.background
        Rectangle {
            objectName: "rowSeparator"
            visible: !row.model.isLast
            x: 66
            width: parent.width - x
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.quaternary
        }
        FocusRing {
            anchors.fill: parent
            anchors.margins: 2
            shown: row.visualFocus
        }
    }

    // A finished row shows the pointing hand: it opens.
    HoverHandler {
        cursorShape: row.model.canOpen ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    swipe.right: Rectangle {
        objectName: "swipeDeleteButton"
        width: 88
        height: row.height // qmllint disable unqualified
        anchors.right: parent.right
        color: SwipeDelegate.pressed ? Qt.darker(Theme.redFill, 1.1) : Theme.redFill
        Accessible.role: Accessible.Button
        Accessible.name: deleteLabel.text
        // The delegate takes the press; it reports the click here.
        SwipeDelegate.onClicked: row.deleteRequested() // qmllint disable unqualified
        Column {
            anchors.centerIn: parent
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "trash"
                size: 20
                color: Theme.white
            }
            Label {
                id: deleteLabel
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Delete")
                color: Theme.white
                font.pixelSize: Theme.calloutSize
            }
        }
    }

    contentItem: RowLayout { // qmllint disable deferred-property-id
        spacing: 12

        FileTypeIcon {
            Layout.alignment: Qt.AlignVCenter
            kind: row.model.fileKind
            extension: row.model.fileExtension
            taskState: row.model.state
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "fileNameLabel"
                Layout.fillWidth: true
                // At the row's leading edge, the right one when mirrored,
                // whichever way the name itself is written.
                horizontalAlignment: Text.AlignLeft
                text: row.model.fileName
                textFormat: Text.PlainText
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Label {
                id: secondaryLine
                objectName: "detailLabel"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                // A language chosen for the run (not detected) is named too.
                text: row.model.sizeText + " · " + (row.model.note || row.model.durationText)
                      + (row.model.sourceAudioCode && row.model.sourceAudioCode !== "auto"
                         ? " · " + row.model.sourceAudioName : "")
                textFormat: Text.PlainText
                font.pixelSize: Theme.calloutSize
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            // Where a search found the words in the transcription, the words in
            // bold; the text comes escaped, so nothing in it is markup.
            Label {
                objectName: "snippetLabel"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                visible: text.length > 0
                text: row.model.snippet || ""
                textFormat: Text.StyledText
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondary
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
            // Always laid out, so that the row keeps its height when the bar comes and goes.
            TaskProgressBar {
                Layout.fillWidth: true
                Layout.topMargin: 2
                opacity: row.model.barVisible ? 1 : 0
                value: row.model.barValue
                indeterminate: row.model.barVisible && row.model.barIndeterminate
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            spacing: 4
            Loader {
                id: actionLoader
                Layout.alignment: Qt.AlignRight
                Layout.preferredHeight: 30
                sourceComponent: {
                    switch (row.model.actionControl) {
                    case "transcribe": return transcribeControl
                    case "cancel": return cancelControl
                    case "error": return errorControl
                    default: return row.model.canOpen ? openHint : null
                    }
                }
            }
            Label {
                objectName: "statusLabel"
                Layout.alignment: Qt.AlignRight
                text: row.model.statusText
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
            }
        }
    }

    Component {
        id: openHint
        Icon {
            objectName: "openHint"
            symbol: "chevron.right"
            size: 18
            color: Theme.secondary
            Accessible.ignored: true
        }
    }
    Component {
        id: transcribeControl
        TranscribeButton {
            id: transcribe
            objectName: "transcribeButton"
            onClicked: row.transcribeRequested() // qmllint disable unqualified
            onMenuRequested: row.languageMenuRequested(transcribe) // qmllint disable unqualified
            Keys.onTabPressed: row.leaveRequested(true) // qmllint disable unqualified
            Keys.onBacktabPressed: row.forceActiveFocus(Qt.BacktabFocusReason) // qmllint disable unqualified
        }
    }
    Component {
        id: cancelControl
        CapsuleButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: row.cancelRequested() // qmllint disable unqualified
            Keys.onTabPressed: row.leaveRequested(true) // qmllint disable unqualified
            Keys.onBacktabPressed: row.forceActiveFocus(Qt.BacktabFocusReason) // qmllint disable unqualified
        }
    }
    Component {
        id: errorControl
        CapsuleButton {
            objectName: "errorButton"
            kind: "warning"
            symbol: "exclamationmark.triangle.fill"
            text: qsTr("Error")
            onClicked: errorPopover.open() // qmllint disable unqualified
            Keys.onTabPressed: row.leaveRequested(true) // qmllint disable unqualified
            Keys.onBacktabPressed: row.forceActiveFocus(Qt.BacktabFocusReason) // qmllint disable unqualified
        }
    }

    // The failed task's message, under its warning button; Escape closes it.
    Popup {
        id: errorPopover
        objectName: "errorPopover"
        parent: actionLoader
        contentWidth: Math.min(message.implicitWidth, 320, row.width - 4 * Theme.padding)
        x: actionLoader.width - width
        y: actionLoader.height + 6
        margins: 12
        padding: Theme.padding
        focus: true
        contentItem: Label { // qmllint disable deferred-property-id
            id: message
            text: row.model.errorMessage
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        background: Rectangle {
            color: Theme.surface
            radius: 12
            border.width: 1
            border.color: Theme.quaternary
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        // A touch has no right button: without this, a tap would open the menu.
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: (eventPoint) => row.openContextMenu(eventPoint.position.x, eventPoint.position.y)
    }
    PopupMenu {
        id: contextMenu
        objectName: "rowContextMenu"
        MenuEntry {
            //: row context menu: open the finished transcription
            text: qsTr("Open")
            visible: row.model.canOpen
            height: visible ? implicitHeight : 0
            onTriggered: row.openRequested()
        }
        MenuEntry {
            objectName: "transcribeAgainItem"
            //: row context menu: transcribe a finished task anew from its recording, with the model and language now chosen
            text: qsTr("Transcribe Again")
            visible: row.model.canOpen
            height: visible ? implicitHeight : 0
            onTriggered: row.transcribeAgainRequested()
        }
        MenuEntry {
            objectName: "clearFinishedItem"
            //: row context menu: every finished row leaves the list (the library keeps them)
            text: qsTr("Clear Finished")
            visible: row.model.canOpen
            height: visible ? implicitHeight : 0
            onTriggered: row.clearFinishedRequested()
        }
        MenuEntry {
            objectName: "retryItem"
            //: row context menu: run a failed transcription once more (after a model was installed, say)
            text: qsTr("Retry")
            visible: row.model.canRetry
            height: visible ? implicitHeight : 0
            onTriggered: row.retryRequested()
        }
        MenuEntry {
            text: qsTr("Delete")
            onTriggered: row.deleteRequested()
        }
    }
}
