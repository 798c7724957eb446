import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// One task of the main list. A finished task opens its transcription; any
// row is deleted by swiping it left, by its context menu or with the Delete
// key while it is the current row.
SwipeDelegate {
    id: row
    required property var model
    required property int index

    signal openRequested()
    signal transcribeRequested()
    signal languageMenuRequested(Item button)
    signal cancelRequested()
    signal deleteRequested()

    // Shows the failed task's message, as the warning button does.
    function openErrorPopover() {
        if (actionLoader.item && actionLoader.item.openPopover)
            actionLoader.item.openPopover()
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

    onClicked: {
        if (ListView.view)
            ListView.view.currentIndex = index
        if (model.canOpen)
            openRequested()
    }

    background: Rectangle {
        color: row.model.canOpen && row.down ? Qt.darker(Theme.background, 1.04)
             : row.ListView.isCurrentItem && row.ListView.view.activeFocus ? Qt.darker(Theme.background, 1.03)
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
    }

    swipe.right: Rectangle {
        width: 88
        height: row.height
        anchors.right: parent.right
        color: deleteArea.pressed ? Qt.darker(Theme.red, 1.1) : Theme.red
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
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Delete")
                color: Theme.white
                font.pixelSize: Theme.calloutSize
            }
        }
        MouseArea {
            id: deleteArea
            anchors.fill: parent
            onClicked: row.deleteRequested()
        }
    }

    contentItem: RowLayout {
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
                text: row.model.fileName
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                text: row.model.sizeText + " · " + row.model.durationText
                font.pixelSize: Theme.calloutSize
                color: Theme.secondary
                elide: Text.ElideRight
            }
            TaskProgressBar {
                Layout.fillWidth: true
                Layout.topMargin: 2
                visible: row.model.barVisible
                value: row.model.barValue
                indeterminate: row.model.barIndeterminate
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            spacing: 4
            Loader {
                id: actionLoader
                Layout.alignment: Qt.AlignRight
                sourceComponent: {
                    switch (row.model.actionControl) {
                    case "transcribe": return transcribeControl
                    case "cancel": return cancelControl
                    case "error": return errorControl
                    default: return null
                    }
                }
            }
            Label {
                objectName: "statusLabel"
                Layout.alignment: Qt.AlignRight
                visible: text.length > 0
                text: row.model.statusText
                font.pixelSize: Theme.captionSize
                color: Theme.secondary
            }
        }
    }

    Component {
        id: transcribeControl
        TranscribeButton {
            id: transcribe
            objectName: "transcribeButton"
            onClicked: row.transcribeRequested()
            onMenuRequested: row.languageMenuRequested(transcribe)
        }
    }
    Component {
        id: cancelControl
        CapsuleButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: row.cancelRequested()
        }
    }
    Component {
        id: errorControl
        CapsuleButton {
            id: warning
            objectName: "errorButton"
            function openPopover() { popover.open() }
            kind: "warning"
            symbol: "exclamationmark.triangle.fill"
            text: qsTr("Error")
            onClicked: popover.open()

            Popup {
                id: popover
                objectName: "errorPopover"
                contentWidth: Math.min(message.implicitWidth, 320, row.width - 4 * Theme.padding)
                x: warning.width - width
                y: warning.height + 6
                margins: 12
                padding: Theme.padding
                contentItem: Label {
                    id: message
                    text: row.model.errorMessage
                    font.pixelSize: Theme.bodySize
                    wrapMode: Text.Wrap
                }
                background: Rectangle {
                    color: Theme.white
                    radius: 12
                    border.width: 1
                    border.color: Theme.quaternary
                }
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    PopupMenu {
        id: contextMenu
        MenuItem {
            text: qsTr("Delete")
            onTriggered: row.deleteRequested()
        }
    }
}
