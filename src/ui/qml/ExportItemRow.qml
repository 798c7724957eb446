import QtQuick
import QtQuick.Controls.Basic
import Parlune

// One export item: its label only. Clicking, Return, Space or the menu key
// offers what the desktop can do with it; a file item can also be dragged out
// of the window as a file. Up and Down move to the neighbouring items. A
// button, so that a screen reader knows it as one (a plain Control claims no
// role of its own and overrides the one set here).
AbstractButton {
    id: itemRow
    property int row: -1
    property ExportSheetModel exportModel
    property string label
    property string previewTitle
    property bool isFile: false
    property string suggestedFileName
    property bool showsSeparator: false
    signal saveAsRequested()
    // The item has the keyboard focus: the sheet scrolls it into view.
    signal focused()

    // Opens the item's menu; by keyboard with its first entry highlighted.
    function openMenu(x, y, byKeyboard) {
        menu.byKeyboard = byKeyboard
        menu.popup(itemRow, x, y)
        if (byKeyboard)
            menu.highlightFirst()
    }
    function focusNeighbour(forward) {
        const next = nextItemInFocusChain(forward)
        if (next && next !== itemRow)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    implicitHeight: 46
    focusPolicy: Qt.StrongFocus
    onActiveFocusChanged: {
        if (activeFocus)
            itemRow.focused()
    }
    text: label
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: previewTitle
    Accessible.onPressAction: itemRow.openMenu(16, itemRow.height, true)
    Keys.onPressed: (event) => {
        const menuKey = event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space || menuKey)
            openMenu(16, height, true)
        else if (event.key === Qt.Key_Down)
            focusNeighbour(true)
        else if (event.key === Qt.Key_Up)
            focusNeighbour(false)
        else
            return
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: mouse.pressed || menu.visible ? Theme.shade(0.06)
             : mouse.containsMouse ? Theme.shade(0.03) : "transparent"
    }
    FocusRing {
        anchors.fill: parent
        anchors.margins: 2
        shown: itemRow.visualFocus
    }

    Label {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        // The leading edge, also when mirrored.
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: Theme.bodySize
        color: Theme.accent
        text: itemRow.label
        textFormat: Text.PlainText
    }

    Rectangle {
        visible: itemRow.showsSeparator
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.ink(0.15)
    }

    // Takes the press, so nothing beneath the sheet sees it.
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouseEvent) => {
            itemRow.forceActiveFocus(Qt.MouseFocusReason)
            itemRow.openMenu(mouseEvent.x, mouseEvent.y, false)
        }
    }

    // The file is written when the drag starts and travels as its URL.
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    DragHandler {
        id: dragHandler
        enabled: itemRow.isFile
        target: null
        onActiveChanged: {
            if (active) {
                const url = itemRow.exportModel.writeFile(itemRow.row)
                if (url.toString().length === 0)
                    return
                itemRow.Drag.mimeData = { "text/uri-list": url.toString() + "\r\n" }
                itemRow.Drag.active = true
            } else {
                itemRow.Drag.active = false
            }
        }
    }

    PopupMenu {
        id: menu
        objectName: "exportItemMenu"
        property bool byKeyboard: false
        // Save As was chosen: its dialog opens once the menu has closed, so
        // that the menu giving the keys back does not take them from it.
        property bool savesAs: false
        topMargin: 8
        function highlightFirst() {
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i) as MenuItem
                if (entry && entry.enabled && entry.visible) {
                    currentIndex = i
                    return
                }
            }
        }
        // The keys go back to the item the menu was opened from.
        onClosed: {
            if (byKeyboard)
                itemRow.forceActiveFocus(Qt.TabFocusReason)
            if (savesAs) {
                savesAs = false
                itemRow.saveAsRequested()
            }
        }
        // What the entries act on: a heading, not an entry.
        Item {
            visible: itemRow.isFile
            implicitWidth: heading.implicitWidth
            implicitHeight: visible ? heading.implicitHeight : 0
            Label {
                id: heading
                // In line with the entries' texts.
                leftPadding: 6
                rightPadding: 6
                topPadding: 8
                bottomPadding: 4
                font.pixelSize: Theme.footnoteSize
                font.bold: true
                color: Theme.secondary
                text: itemRow.previewTitle
                textFormat: Text.PlainText
            }
        }
        MenuEntry {
            visible: !itemRow.isFile
            height: visible ? implicitHeight : 0
            //: export item: put the text on the clipboard
            text: qsTr("Copy")
            onTriggered: itemRow.exportModel.copyText(itemRow.row)
        }
        MenuEntry {
            //: export item: write it to a file the user picks
            text: qsTr("Save As…")
            onTriggered: menu.savesAs = true
        }
        MenuEntry {
            visible: itemRow.isFile
            height: visible ? implicitHeight : 0
            //: export item: open the written file with the desktop's program for it
            text: qsTr("Open")
            onTriggered: itemRow.exportModel.open(itemRow.row)
        }
    }
}
