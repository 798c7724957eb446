import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The transcription as one selectable block of text, in the layout the
// preference names; the placeholder when nothing was found. PageUp, PageDown,
// Space, the arrows and Ctrl+Home/Ctrl+End scroll it (Shift with an arrow
// selects); a right click offers Copy and Select All.
Item {
    id: root
    required property DetailViewModel detail

    // Opened from a search: the first match is selected and in view.
    function showFocus() {
        if (root.detail.focusTextStart < 0)
            return
        textBlock.select(root.detail.focusTextStart, root.detail.focusTextStart + root.detail.focusTextLength)
        const box = textBlock.positionToRectangle(root.detail.focusTextStart)
        const bottom = Math.max(0, flickable.contentHeight - flickable.height)
        flickable.contentY = Math.max(0, Math.min(bottom, box.y - flickable.height / 3))
    }
    // Once the text is laid out.
    Timer {
        interval: 0
        running: true
        onTriggered: root.showFocus()
    }

    // The current match of a find is selected and in view.
    function showMatch() {
        const editor = root.detail.editor
        if (editor.currentMatch < 0)
            return
        const at = root.detail.textPositionOfSegment(editor.currentMatchSegmentId)
        if (at < 0)
            return
        const start = at + editor.currentMatchStart
        textBlock.select(start, start + editor.currentMatchLength)
        const box = textBlock.positionToRectangle(start)
        if (box.y < flickable.contentY || box.y + box.height > flickable.contentY + flickable.height) {
            const bottom = Math.max(0, flickable.contentHeight - flickable.height)
            flickable.contentY = Math.max(0, Math.min(bottom, box.y - flickable.height / 3))
        }
    }
    Connections {
        target: root.detail.editor
        function onCurrentMatchChanged() { root.showMatch() }
    }
    // A click or Return on a sentence types in its segment.
    signal editRequested(double segmentId)
    // The text keeps the keys of find and undo from the screen's shortcuts
    // (a text item takes them for itself): they are asked for here.
    signal findRequested(bool replacing)

    // The screen's keys that the text would swallow; true when it was one.
    function screenKey(event: KeyEvent): bool {
        const editor = root.detail.editor
        if (event.matches(KeyBindings.Find))
            root.findRequested(false)
        else if (event.matches(KeyBindings.Replace) || (event.key === Qt.Key_H && event.modifiers === Qt.ControlModifier))
            root.findRequested(true)
        else if (event.matches(KeyBindings.FindNext) || (event.key === Qt.Key_F3 && event.modifiers === Qt.NoModifier))
            editor.findNext()
        else if (event.matches(KeyBindings.FindPrevious) || (event.key === Qt.Key_F3 && event.modifiers === Qt.ShiftModifier))
            editor.findPrevious()
        else if (event.matches(KeyBindings.Undo))
            editor.undo()
        else if (event.matches(KeyBindings.Redo) || (event.key === Qt.Key_Y && event.modifiers === Qt.ControlModifier))
            editor.redo()
        else
            return false
        return true
    }

    // Scrolls by `delta` pixels, or to the top or bottom with -Infinity or Infinity.
    function scrollBy(delta) {
        const bottom = Math.max(0, flickable.contentHeight - flickable.height)
        flickable.contentY = Math.max(0, Math.min(bottom, flickable.contentY + delta))
    }

    NoSpeechPlaceholder {
        anchors.fill: parent
        visible: !root.detail.hasSegments
    }

    TextMatchHighlighter {
        document: textBlock.textDocument
        editor: root.detail.editor
    }

    Flickable {
        id: flickable
        objectName: "transcriptFlickable"
        anchors.fill: parent
        visible: root.detail.hasSegments
        clip: true
        contentWidth: width
        contentHeight: textBlock.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: flickable.contentHeight > flickable.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        TextEdit {
            id: textBlock
            objectName: "transcriptText"
            // Lines stay readable on a wide window.
            width: Math.min(flickable.width, Theme.maxTextWidth)
            x: (flickable.width - width) / 2
            padding: 16
            focus: true
            activeFocusOnTab: true
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            textFormat: TextEdit.PlainText
            color: Theme.primary
            selectionColor: Theme.accentFill
            selectedTextColor: Theme.white
            font.pixelSize: Theme.titleSize
            text: root.detail.transcriptText
            Accessible.role: Accessible.StaticText
            //: accessible name of the transcription's text
            Accessible.name: qsTr("Transcript")
            Accessible.description: text

            Keys.onPressed: (event) => {
                const page = flickable.height * 0.9
                const line = 40
                const plain = !(event.modifiers & Qt.ShiftModifier)
                const control = event.modifiers & Qt.ControlModifier
                if (root.screenKey(event)) {
                    event.accepted = true
                    return
                }
                if (event.key === Qt.Key_PageDown)
                    root.scrollBy(page)
                else if (event.key === Qt.Key_PageUp)
                    root.scrollBy(-page)
                else if (event.key === Qt.Key_Space)
                    root.scrollBy(plain ? page : -page)
                else if (event.key === Qt.Key_Down && plain && !control)
                    root.scrollBy(line)
                else if (event.key === Qt.Key_Up && plain && !control)
                    root.scrollBy(-line)
                else if ((event.key === Qt.Key_End || event.key === Qt.Key_Home) && plain)
                    root.scrollBy(event.key === Qt.Key_End ? Infinity : -Infinity)
                else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_F2)
                    root.editRequested(root.detail.segmentAtTextPosition(textBlock.selectionStart))
                else
                    return
                event.accepted = true
            }

            TapHandler {
                // A click (not a drag that selects) on a sentence.
                onTapped: (eventPoint) => root.editRequested(
                              root.detail.segmentAtTextPosition(textBlock.positionAt(eventPoint.position.x, eventPoint.position.y)))
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                // A touch has no right button: without this, a tap would open the menu.
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onTapped: (eventPoint) => textMenu.popup(textBlock, eventPoint.position.x, eventPoint.position.y)
            }
        }
    }

    PopupMenu {
        id: textMenu
        objectName: "transcriptMenu"
        onClosed: textBlock.forceActiveFocus()
        MenuEntry {
            //: context menu of the transcription's text
            text: qsTr("Copy")
            enabled: textBlock.selectedText.length > 0
            onTriggered: textBlock.copy()
        }
        MenuEntry {
            //: context menu of the transcription's text
            text: qsTr("Select All")
            onTriggered: textBlock.selectAll()
        }
    }
}
