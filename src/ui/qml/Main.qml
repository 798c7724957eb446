import QtQuick
import QtQuick.Controls.Basic
import Parlune

ApplicationWindow {
    id: window
    width: 1024
    height: 768
    visible: true
    title: "Parlune"
    color: Theme.background
}
