import QtQuick
import QtQuick.Controls.Basic
import Parlune

// A page's title bar, as its `header`. It shows what the page declares:
//   title                       the centred title (small, bold)
//   navigationCenter: Component replaces the title (e.g. a mode switch)
//   navigationLeading: Component items after the back button
//   navigationTrailing: Component items at the trailing side
// A page above the first of its navigation stack gets a back button without
// a title.
ToolBar {
    id: bar
    required property Item page
    // The attached view is that StackView: qmllint of Qt 6.4 cannot tell.
    readonly property StackView stack: page ? page.StackView.view : null // qmllint disable
    readonly property bool canGoBack: stack !== null && page.StackView.index > 0

    function pageComponent(name) {
        return bar.page && bar.page[name] ? bar.page[name] : null
    }

    implicitHeight: Theme.navigationBarHeight
    padding: 0
    background: Rectangle {
        color: Theme.background
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.quaternary
            opacity: bar.canGoBack ? 1 : 0
        }
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        BarButton {
            objectName: "backButton"
            visible: bar.canGoBack
            // Back points to the leading edge, the right one when mirrored.
            symbol: AppInfo.rightToLeft ? "chevron.right" : "chevron.left"
            icon.width: 26
            icon.height: 26
            //: navigation bar: go back to the previous screen
            text: qsTr("Back")
            onClicked: bar.stack.pop()
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: bar.pageComponent("navigationLeading")
        }
    }

    Loader {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: bar.pageComponent("navigationTrailing")
    }

    Item {
        id: center
        readonly property real side: Math.max(leading.width + leading.x, bar.width - trailing.x) + 8
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, bar.width - 2 * side)
        height: parent.height

        Loader {
            id: centerLoader
            anchors.centerIn: parent
            // The loaded item is an Item: qmllint of Qt 6.4 cannot tell.
            width: item ? Math.min(item.implicitWidth, parent.width) : 0 // qmllint disable
            sourceComponent: bar.pageComponent("navigationCenter")
        }
        Label {
            objectName: "navigationTitle"
            anchors.fill: parent
            visible: !centerLoader.item
            // Pages are Page items with a title: qmllint of Qt 6.4 cannot tell.
            text: bar.page && bar.page.title ? bar.page.title : "" // qmllint disable
            textFormat: Text.PlainText
            font.pixelSize: Theme.headlineSize
            font.bold: true
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}
