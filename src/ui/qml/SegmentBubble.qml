import QtQuick
import QtQuick.Controls.Basic
import Parlune

// One segment in the list: its time range over its text, highlighted when
// it is the selected one, with the matches of a find marked. Tapping it runs
// `tapped`, a double tap `doubleTapped`; a right click asks for its context
// menu. While its editor types in it, the text is a text field and the times
// are fields of their own: Return or Tab commits (and asks to move on),
// Shift+Return breaks the line, Ctrl+Return splits at the cursor, Escape
// cancels, Ctrl+Space plays the excerpt; in a time field Return sets both
// times and Up or Down nudge it by 100 ms.
Rectangle {
    id: bubble
    property string timeRange
    property string text
    property string speaker
    property bool isSelected: false
    property TranscriptionEditor editor: null
    property double segmentId: -1
    property double startTime: 0
    property double endTime: 0
    readonly property bool isEditing: editor !== null && editor.editingId === segmentId
    readonly property bool showsMatches: editor !== null && editor.matchRevision >= 0 && editor.hasMatchesIn(segmentId)
    signal tapped()
    signal doubleTapped()
    signal contextMenuRequested(real x, real y)
    // Return or Tab committed the text: the list moves on by `delta`.
    signal moveRequested(int delta)
    signal playRequested()
    signal cursorMoved(int position)

    function startTyping() {
        textArea.forceActiveFocus()
        textArea.cursorPosition = textArea.length
    }
    onIsEditingChanged: {
        if (isEditing) {
            startField.text = editor.timeText(startTime)
            endField.text = editor.timeText(endTime)
            typingStart.start()
        } else {
            // The keys go back to the list's owner, not to a hidden field.
            textArea.focus = false
            startField.focus = false
            endField.focus = false
        }
    }
    // Once the field is shown.
    Timer {
        id: typingStart
        interval: 0
        onTriggered: bubble.startTyping()
    }
    onStartTimeChanged: startField.text = editor ? editor.timeText(startTime) : ""
    onEndTimeChanged: endField.text = editor ? editor.timeText(endTime) : ""

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: isEditing ? Theme.surface
         : isSelected ? Theme.accentFill
                      : Qt.rgba(Theme.quaternary.r, Theme.quaternary.g, Theme.quaternary.b, Theme.quaternary.a * 0.5)
    border.width: isEditing ? 2 : 0
    border.color: Theme.accent
    Accessible.role: Accessible.ListItem
    Accessible.name: bubble.timeRange + ", " + (bubble.speaker.length > 0 ? bubble.speaker + ": " : "") + bubble.text
    Accessible.selectable: true
    Accessible.selected: bubble.isSelected

    Column {
        id: column
        x: 14
        y: 10
        width: bubble.width - 28
        spacing: 4

        Label {
            width: parent.width
            visible: !bubble.isEditing
            font.pixelSize: Theme.caption2Size
            color: bubble.isSelected ? Qt.rgba(1, 1, 1, 0.85) : Theme.secondary
            text: bubble.timeRange
        }
        SpeakerLabel {
            objectName: "speakerLabel"
            width: parent.width
            speaker: bubble.speaker
            inverted: bubble.isSelected && !bubble.isEditing
        }
        Row {
            visible: bubble.isEditing
            spacing: 6
            TimeField {
                id: startField
                objectName: "startField"
                //: accessible name of the field with a segment's start time
                Accessible.name: qsTr("Start")
                onAccepted: bubble.editor.setTimes(bubble.segmentId, startField.text, endField.text)
                onNudged: (delta) => bubble.editor.nudge(bubble.segmentId, false, delta)
                onCancelled: bubble.editor.cancelEditing()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondary
                text: "→"
            }
            TimeField {
                id: endField
                objectName: "endField"
                //: accessible name of the field with a segment's end time
                Accessible.name: qsTr("End")
                onAccepted: bubble.editor.setTimes(bubble.segmentId, startField.text, endField.text)
                onNudged: (delta) => bubble.editor.nudge(bubble.segmentId, true, delta)
                onCancelled: bubble.editor.cancelEditing()
            }
        }
        Label {
            objectName: "segmentText"
            width: parent.width
            visible: !bubble.isEditing
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: bubble.isSelected ? Theme.white : Theme.primary
            // The segment's words are never markup: only the highlights are.
            textFormat: bubble.showsMatches ? Text.RichText : Text.PlainText
            text: bubble.showsMatches ? bubble.editor.highlighted(bubble.segmentId, bubble.text) : bubble.text
        }
        TextArea {
            id: textArea
            objectName: "segmentEditor"
            width: parent.width
            visible: bubble.isEditing
            padding: 0
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: Theme.bodySize
            color: Theme.primary
            background: null
            text: bubble.isEditing ? bubble.editor.draftText : ""
            onTextChanged: {
                if (bubble.isEditing)
                    bubble.editor.draftText = text
            }
            onCursorPositionChanged: {
                if (bubble.isEditing)
                    bubble.cursorMoved(cursorPosition)
            }
            //: accessible name of the field that edits a segment's text
            Accessible.name: qsTr("Segment text")
            Keys.onPressed: (event) => {
                const control = event.modifiers & Qt.ControlModifier
                const shift = event.modifiers & Qt.ShiftModifier
                const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                if (isReturn && control) {
                    bubble.editor.split(bubble.segmentId, textArea.cursorPosition)
                } else if (isReturn && !shift) {
                    if (bubble.editor.commitEditing())
                        bubble.moveRequested(1)
                } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    if (bubble.editor.commitEditing())
                        bubble.moveRequested(event.key === Qt.Key_Tab ? 1 : -1)
                } else if (event.key === Qt.Key_Escape) {
                    bubble.editor.cancelEditing()
                } else if (event.key === Qt.Key_Space && control) {
                    bubble.playRequested()
                } else {
                    return
                }
                event.accepted = true
            }
        }
    }

    TapHandler {
        enabled: !bubble.isEditing
        onTapped: bubble.tapped()
        onDoubleTapped: bubble.doubleTapped()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        // A touch has no right button: without this, a tap would open the menu.
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onTapped: (eventPoint) => bubble.contextMenuRequested(eventPoint.position.x, eventPoint.position.y)
    }
}
