import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The transcription as one selectable block of text, in the layout the
// preference names; the placeholder when nothing was found.
Item {
    id: root
    required property DetailViewModel detail

    NoSpeechPlaceholder {
        anchors.fill: parent
        visible: !root.detail.hasSegments
    }

    Flickable {
        id: flickable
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
            width: flickable.width
            padding: 16
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            textFormat: TextEdit.PlainText
            color: Theme.primary
            selectionColor: Theme.accent
            selectedTextColor: "white"
            font.pixelSize: Theme.titleSize
            text: root.detail.transcriptText
        }
    }
}
