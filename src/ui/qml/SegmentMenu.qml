import QtQuick
import QtQuick.Controls.Basic
import Parlune

// A segment's menu: the corrections with their keys, playing and copying.
PopupMenu {
    id: menu
    required property SegmentBrowserModel browser
    property TranscriptionEditor editor: null
    // Where the cursor stands in the segment being typed in, and how many segments there are.
    property int editCursor: 0
    property int segmentCount: 0
    property int row: -1
    property double segmentId: -1
    signal editRequested(double segmentId)
    signal insertRequested(double segmentId)
    signal removeRequested(double segmentId)
    readonly property bool isEditingIt: editor !== null && editor.editingId === segmentId

    MenuEntry {
        objectName: "editTextItem"
        //: segment menu (its keys: F2, Return or a double click)
        text: qsTr("Edit Text")
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
        onTriggered: menu.editRequested(menu.segmentId)
    }
    MenuEntry {
        objectName: "splitItem"
        //: segment menu: cut the segment in two where the cursor is (its key: Ctrl+Return while typing)
        text: qsTr("Split at Cursor")
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
        enabled: menu.isEditingIt
        onTriggered: menu.editor.split(menu.segmentId, menu.editCursor)
    }
    MenuEntry {
        objectName: "mergeItem"
        //: segment menu (its key: Ctrl+M)
        text: qsTr("Merge with Next")
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
        enabled: menu.row + 1 < menu.segmentCount
        onTriggered: menu.editor.mergeWithNext(menu.segmentId)
    }
    MenuEntry {
        objectName: "insertItem"
        //: segment menu: a new empty segment after this one (its key: Insert)
        text: qsTr("Insert Segment After")
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
        onTriggered: menu.insertRequested(menu.segmentId)
    }
    MenuEntry {
        objectName: "deleteItem"
        //: segment menu (its key: Delete)
        text: qsTr("Delete Segment")
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
        onTriggered: menu.removeRequested(menu.segmentId)
    }
    MenuSeparator {
        visible: menu.editor !== null
        height: visible ? implicitHeight : 0
    }
    MenuEntry {
        //: segment menu: plays the segment's excerpt from its start (its key: Ctrl+Space while typing)
        text: qsTr("Play Excerpt")
        enabled: menu.browser.hasAudio
        onTriggered: menu.browser.replay()
    }
    MenuEntry {
        //: context menu of a segment: put its text on the clipboard
        text: qsTr("Copy")
        onTriggered: menu.browser.copyText(menu.row)
    }
}
