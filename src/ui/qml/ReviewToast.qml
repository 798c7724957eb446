import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// The review request: a small card that rises from the bottom, offers the
// review page and goes away by itself. It never takes the focus.
Rectangle {
    id: toast
    property bool shown: false

    function show() {
        shown = true
        hideTimer.restart()
    }

    objectName: "reviewToast"
    visible: opacity > 0
    opacity: shown ? 1 : 0
    implicitWidth: Math.min(layout.implicitWidth + 24, parent ? parent.width - 2 * Theme.padding : 480)
    implicitHeight: layout.implicitHeight + 16
    radius: 14
    color: Theme.surface
    border.width: 1
    border.color: Theme.quaternary

    Behavior on opacity { NumberAnimation { duration: 250 } }

    Timer {
        id: hideTimer
        interval: 12000
        onTriggered: toast.shown = false
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        spacing: 8
        Image {
            source: AppInfo.logo
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            // Converted to QSize: qmllint of Qt 6.4 cannot tell.
            sourceSize: Qt.size(56, 56) // qmllint disable
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Enjoy %1?").arg(AppInfo.appName)
            font.pixelSize: Theme.calloutSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Button {
            id: reviewButton
            Accessible.onPressAction: if (reviewButton.enabled) reviewButton.clicked()
            text: qsTr("Leave a Review...")
            flat: true
            focusPolicy: Qt.NoFocus
            onClicked: {
                // Url values have toString: qmllint of Qt 6.4 cannot tell.
                if (AppInfo.reviewUrl.toString().length > 0) // qmllint disable
                    Qt.openUrlExternally(AppInfo.reviewUrl)
                toast.shown = false
            }
            contentItem: Label {
                text: reviewButton.text
                font.pixelSize: Theme.calloutSize
                color: Theme.accent
            }
            background: Item {}
        }
        BarButton {
            symbol: "xmark"
            text: qsTr("Close")
            focusPolicy: Qt.NoFocus
            icon.color: Theme.secondary
            implicitWidth: 36
            implicitHeight: 36
            onClicked: toast.shown = false
        }
    }
}
