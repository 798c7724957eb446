import QtQuick
import QtQuick.Controls.Basic

// A menu entry that a screen reader's press triggers as a click does (Qt
// Quick 6.4's menu items take no press action by themselves).
MenuItem {
    id: entry
    Accessible.onPressAction: if (entry.enabled) entry.triggered()
}
