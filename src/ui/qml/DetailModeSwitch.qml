import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The two-segment switch between the running text and the segment list.
Rectangle {
    id: control
    required property DetailViewModel detail

    implicitWidth: 250
    implicitHeight: 32
    radius: 8
    color: Qt.rgba(0.46, 0.46, 0.5, 0.12)
    Accessible.role: Accessible.PageTabList
    //: label of the switch between text and segments; not shown
    Accessible.name: qsTr("View Mode")

    Rectangle {
        id: thumb
        y: 2
        x: control.detail.viewMode === "segments" ? control.width / 2 + 0 : 2
        width: control.width / 2 - 2
        height: control.height - 4
        radius: 7
        color: "white"
        border.color: Qt.rgba(0, 0, 0, 0.04)
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Row {
        anchors.fill: parent

        Repeater {
            model: [
                //: view mode: the running text
                { mode: "transcript", title: qsTr("Transcript") },
                //: view mode: the list of timed segments
                { mode: "segments", title: qsTr("Segments") }
            ]

            AbstractButton {
                id: segment
                required property var modelData
                objectName: "mode_" + modelData.mode
                width: control.width / 2
                height: control.height
                focusPolicy: Qt.NoFocus
                checkable: true
                checked: control.detail.viewMode === modelData.mode
                onClicked: control.detail.viewMode = modelData.mode
                Accessible.name: modelData.title
                contentItem: Label {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: Theme.footnoteSize
                    font.weight: segment.checked ? Font.DemiBold : Font.Normal
                    color: Theme.primary
                    text: segment.modelData.title
                }
            }
        }
    }
}
