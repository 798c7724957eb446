import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bar at the bottom with the one button that adds a file, from the
// videos folder ("Camera Roll") or anywhere ("Files").
Rectangle {
    id: bar
    property bool loading: false
    readonly property alias button: button
    readonly property alias recordButton: recordButton
    // The bar's last button in the Tab order: Record when it can be pressed.
    readonly property Item lastButton: recordButton.enabled ? recordButton : button
    // Record can start (an input exists), and why not otherwise.
    property bool recordAvailable: false
    property string recordUnavailableReason: ""
    property bool recording: false
    signal recordRequested()
    signal cameraRollRequested()
    signal filesRequested()
    // Tab (forward) or Shift+Tab out of the button.
    signal leaveRequested(bool forward)

    function focusWithReason(control, reason) {
        control.forceActiveFocus(reason)
        control.focusReason = reason
    }

    implicitHeight: button.implicitHeight + 2 * Theme.padding
    color: Theme.surface

    // The shadow falls upwards onto the list.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        height: 5
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.055) }
        }
    }

    Button {
        id: button
        Accessible.onPressAction: if (button.enabled) button.clicked()
        objectName: "importButton"
        anchors.verticalCenter: parent.verticalCenter
        x: (parent.width - width - recordButton.width - 8) / 2
        width: Math.min(parent.width, Theme.maxContentWidth) - 2 * Theme.padding - recordButton.width - 8
        height: parent.height - 2 * Theme.padding
        enabled: !bar.loading
        //: button: Open file browser.
        text: qsTr("Open Audio or Video File")
        font.pixelSize: Theme.bodySize
        font.bold: true
        Accessible.name: text
        onClicked: menu.open()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onTabPressed: {
            if (recordButton.enabled)
                bar.focusWithReason(recordButton, Qt.TabFocusReason)
            else
                bar.leaveRequested(true)
        }
        Keys.onBacktabPressed: bar.leaveRequested(false)

        contentItem: Item { // qmllint disable deferred-property-id
            implicitWidth: row.implicitWidth
            implicitHeight: Math.max(row.implicitHeight, 44 - button.topPadding - button.bottomPadding)
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.loading
                    running: bar.loading
                    implicitWidth: 22
                    implicitHeight: 22
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    //: import button while a picked file is read (English: "Reading the file…")
                    text: bar.loading ? qsTr("Loading a file from Cloud") : button.text
                    font: button.font
                    color: bar.loading ? Theme.secondary : Theme.white
                }
            }
        }
        background: Rectangle {
            implicitHeight: 44
            radius: 12
            color: !button.enabled ? Theme.lightGrey : button.down ? Qt.darker(Theme.accentFill, 1.2) : Theme.accentFill
            // Outside the fill: a darker border on the accent stood at 1.9:1, the
            // accent ring on the white bar stands out by 3:1 and more.
            FocusRing {
                anchors.fill: parent
                anchors.margins: -4
                radius: parent.radius + 4
                shown: button.visualFocus
            }
        }

        PopupMenu {
            id: menu
            objectName: "importMenu"
            y: -height - 6
            width: Math.min(280, button.width)
            MenuEntry {
                enabled: false
                text: qsTr("Open File From")
                font.pixelSize: Theme.footnoteSize
            }
            MenuEntry {
                //: import menu: the user's videos folder (English: "Videos Folder")
                text: qsTr("Camera Roll")
                onTriggered: bar.cameraRollRequested()
            }
            MenuEntry {
                text: qsTr("Files")
                onTriggered: bar.filesRequested()
            }
        }
    }

    // Beside the import button: opens the Record panel (Ctrl+R too).
    Button {
        id: recordButton
        objectName: "recordButton"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: button.right
        anchors.leftMargin: 8
        height: button.height
        //: button: opens the Record panel
        text: bar.recording ? qsTr("Recording…") : qsTr("Record")
        font.pixelSize: Theme.bodySize
        font.bold: true
        Accessible.name: text
        Accessible.description: bar.recordAvailable ? "" : bar.recordUnavailableReason
        ToolTip.visible: recordHover.hovered && !enabled && bar.recordUnavailableReason.length > 0
        ToolTip.text: bar.recordUnavailableReason
        // A disabled button gets no hover of its own: the reason shows all the same.
        HoverHandler {
            id: recordHover
            enabled: true
        }
        enabled: bar.recordAvailable || bar.recording
        onClicked: bar.recordRequested()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onTabPressed: bar.leaveRequested(true)
        Keys.onBacktabPressed: bar.focusWithReason(button, Qt.BacktabFocusReason)
        background: Rectangle {
            implicitHeight: 44
            implicitWidth: 120
            radius: 12
            color: recordButton.down ? Qt.darker(Theme.red, 1.2) : bar.recording ? Theme.red : Theme.white
            border.width: 1
            border.color: recordButton.enabled ? Theme.red : Theme.lightGrey
            FocusRing {
                anchors.fill: parent
                anchors.margins: -4
                radius: parent.radius + 4
                shown: recordButton.visualFocus
            }
        }
        contentItem: Label {
            text: recordButton.text
            font: recordButton.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: bar.recording ? Theme.white : recordButton.enabled ? Theme.red : Theme.secondary
        }
    }
}
