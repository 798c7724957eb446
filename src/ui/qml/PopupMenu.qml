import QtQuick
import QtQuick.Controls.Basic
import Parlune

// The menus' common look: a white rounded card that stays below the
// navigation bar and scrolls when its entries do not fit.
Menu {
    // Long lists (the languages) stay a handy size and scroll.
    property real maximumHeight: 440

    height: Math.min(implicitHeight, maximumHeight)
    topMargin: Theme.navigationBarHeight + 4
    bottomMargin: 8
    leftMargin: 8
    rightMargin: 8
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        implicitWidth: 220
        color: Theme.white
        radius: 12
        border.width: 1
        border.color: Theme.quaternary
    }
}
