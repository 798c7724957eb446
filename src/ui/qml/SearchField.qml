import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The search over the list: names and transcribed texts. Escape clears it
// (or, when empty, hands the keys back); Down and Return go to the first hit.
TextField {
    id: field
    signal leaveRequested(bool forward)
    signal firstHitRequested()

    objectName: "searchField"
    //: placeholder of the search over the main list
    placeholderText: qsTr("Search names and transcriptions")
    font.pixelSize: Theme.calloutSize
    // Room for the magnifier at the leading edge and the clear button at the
    // trailing one, which change sides when mirrored.
    readonly property real trailingPadding: clearButton.visible ? 34 : 12
    leftPadding: AppInfo.rightToLeft ? trailingPadding : 34
    rightPadding: AppInfo.rightToLeft ? 34 : trailingPadding
    horizontalAlignment: TextInput.AlignLeft
    selectByMouse: true
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.role: Accessible.EditableText
    //: accessible name of the search field
    Accessible.name: qsTr("Search")

    Keys.onEscapePressed: (event) => {
        if (text.length > 0)
            clear()
        else
            event.accepted = false
    }
    Keys.onDownPressed: firstHitRequested()
    Keys.onReturnPressed: firstHitRequested()
    Keys.onEnterPressed: firstHitRequested()
    Keys.onTabPressed: leaveRequested(true)
    Keys.onBacktabPressed: leaveRequested(false)

    background: Rectangle {
        implicitHeight: 36
        radius: 10
        color: Qt.rgba(118 / 255, 118 / 255, 128 / 255, 0.12)
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.accent
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        symbol: "magnifyingglass"
        size: 16
        color: Theme.secondary
        Accessible.ignored: true
    }
    BarButton {
        id: clearButton
        objectName: "clearSearchButton"
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length > 0
        focusPolicy: Qt.NoFocus
        symbol: "xmark"
        //: clears the search field
        text: qsTr("Clear")
        icon.color: Theme.secondary
        icon.width: 16
        icon.height: 16
        implicitWidth: 32
        implicitHeight: 32
        onClicked: field.clear()
    }
}
