import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The bar at the bottom with the one button that adds a file, from the
// videos folder ("Camera Roll") or anywhere ("Files").
Rectangle {
    id: bar
    property bool loading: false
    readonly property alias button: button
    signal cameraRollRequested()
    signal filesRequested()
    // Tab (forward) or Shift+Tab out of the button.
    signal leaveRequested(bool forward)

    implicitHeight: button.implicitHeight + 2 * Theme.padding
    color: Theme.white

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
        anchors.centerIn: parent
        width: Math.min(parent.width, Theme.maxContentWidth) - 2 * Theme.padding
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
        Keys.onTabPressed: bar.leaveRequested(true)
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
            color: !button.enabled ? Theme.lightGrey : button.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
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
}
