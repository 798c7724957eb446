import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The two-segment switch between the running text and the segment list.
// A Tab stop of its own: Left, Right and Space switch while it has the focus.
Rectangle {
    id: control
    required property DetailViewModel detail

    function toggle() {
        detail.viewMode = detail.viewMode === "segments" ? "transcript" : "segments"
    }

    objectName: "modeSwitch"
    implicitWidth: 250
    implicitHeight: 32
    radius: 8
    color: Qt.rgba(0.46, 0.46, 0.5, 0.12)
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    //: label of the switch between text and segments; not shown
    Accessible.name: qsTr("View Mode")
    Accessible.focusable: true
    Keys.onLeftPressed: detail.viewMode = "transcript"
    Keys.onRightPressed: detail.viewMode = "segments"
    Keys.onSpacePressed: toggle()
    Keys.onReturnPressed: toggle()
    Keys.onEnterPressed: toggle()

    FocusRing {
        anchors.fill: parent
        anchors.margins: -3
        radius: parent.radius + 3
        // Only Tab reaches it: a click on a segment leaves the focus where it was.
        shown: control.activeFocus
    }

    Rectangle {
        id: thumb
        y: 2
        x: control.detail.viewMode === "segments" ? control.width / 2 + 0 : 2
        width: control.width / 2 - 2
        height: control.height - 4
        radius: 7
        color: Theme.surface
        border.color: Theme.shade(0.04)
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
                Accessible.onPressAction: if (segment.enabled) segment.clicked()
                required property var modelData
                objectName: "mode_" + modelData.mode
                width: control.width / 2 // qmllint disable unqualified
                height: control.height // qmllint disable unqualified
                focusPolicy: Qt.NoFocus
                checkable: true
                checked: control.detail.viewMode === modelData.mode // qmllint disable unqualified
                onClicked: control.detail.viewMode = modelData.mode // qmllint disable unqualified
                Accessible.role: Accessible.PageTab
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
