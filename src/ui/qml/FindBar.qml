import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Find (and replace) in the transcription: the typed text, its options, the
// place of the current match and the steps. Return goes to the next match,
// Shift+Return to the previous one; in the replace field Return replaces the
// current one; Escape closes the bar.
Rectangle {
    id: bar
    required property TranscriptionEditor editor
    property bool replacing: false
    signal closeRequested()

    // Return goes on, Shift+Return back.
    function step(event) {
        if (event.modifiers & Qt.ShiftModifier)
            editor.findPrevious()
        else
            editor.findNext()
    }
    function show(withReplace) {
        replacing = withReplace
        visible = true
        findField.forceActiveFocus()
        findField.selectAll()
    }

    visible: false
    implicitHeight: layout.implicitHeight + 12
    color: Qt.rgba(Theme.quaternary.r, Theme.quaternary.g, Theme.quaternary.b, Theme.quaternary.a * 0.5)
    Keys.onEscapePressed: bar.closeRequested()

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        RowLayout {
            spacing: 6
            TextField {
                id: findField
                objectName: "findField"
                Layout.fillWidth: true
                //: placeholder of the find field of a transcription
                placeholderText: qsTr("Find")
                Accessible.name: placeholderText
                selectByMouse: true
                text: bar.editor.findText
                onTextEdited: bar.editor.findText = text
                Keys.onReturnPressed: (event) => bar.step(event)
                Keys.onEnterPressed: (event) => bar.step(event)
                Keys.onEscapePressed: bar.closeRequested()
            }
            Label {
                objectName: "matchPosition"
                Layout.preferredWidth: Math.max(implicitWidth, 80)
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondary
                text: bar.editor.matchPosition
            }
            Button {
                id: previousMatchButton
                objectName: "previousMatch"
                Accessible.onPressAction: if (previousMatchButton.enabled) previousMatchButton.clicked()
                //: find bar button (its key: Shift+F3)
                text: qsTr("Previous")
                enabled: bar.editor.matchCount > 0
                onClicked: bar.editor.findPrevious()
            }
            Button {
                id: nextMatchButton
                objectName: "nextMatch"
                Accessible.onPressAction: if (nextMatchButton.enabled) nextMatchButton.clicked()
                //: find bar button (its key: F3)
                text: qsTr("Next")
                enabled: bar.editor.matchCount > 0
                onClicked: bar.editor.findNext()
            }
            Button {
                id: closeFindButton
                objectName: "closeFind"
                Accessible.onPressAction: if (closeFindButton.enabled) closeFindButton.clicked()
                //: find bar button (its key: Escape)
                text: qsTr("Close")
                onClicked: bar.closeRequested()
            }
        }
        RowLayout {
            spacing: 6
            CheckBox {
                objectName: "matchCase"
                //: find option
                text: qsTr("Match Case")
                checked: bar.editor.matchCase
                onToggled: bar.editor.matchCase = checked
            }
            CheckBox {
                objectName: "wholeWords"
                //: find option
                text: qsTr("Whole Words")
                checked: bar.editor.wholeWords
                onToggled: bar.editor.wholeWords = checked
            }
            TextField {
                id: replaceField
                objectName: "replaceField"
                visible: bar.replacing
                Layout.fillWidth: true
                //: placeholder of the replace field of a transcription
                placeholderText: qsTr("Replace with")
                Accessible.name: placeholderText
                selectByMouse: true
                text: bar.editor.replaceText
                onTextEdited: bar.editor.replaceText = text
                Keys.onReturnPressed: bar.editor.replaceCurrent()
                Keys.onEnterPressed: bar.editor.replaceCurrent()
                Keys.onEscapePressed: bar.closeRequested()
            }
            Button {
                id: replaceButton
                objectName: "replaceButton"
                Accessible.onPressAction: if (replaceButton.enabled) replaceButton.clicked()
                visible: bar.replacing
                //: find bar button: replaces the current match
                text: qsTr("Replace")
                enabled: bar.editor.currentMatch >= 0
                onClicked: bar.editor.replaceCurrent()
            }
            Button {
                id: replaceAllButton
                objectName: "replaceAllButton"
                Accessible.onPressAction: if (replaceAllButton.enabled) replaceAllButton.clicked()
                visible: bar.replacing
                //: find bar button: replaces every match at once
                text: qsTr("Replace All")
                enabled: bar.editor.matchCount > 0
                onClicked: bar.editor.replaceAll()
            }
        }
    }
}
