pragma Singleton
import QtQuick

// The look every screen shares: always light.
QtObject {
    readonly property color background: Qt.rgba(239 / 255, 235 / 255, 231 / 255, 1)
    readonly property color lightGrey: Qt.rgba(220 / 255, 220 / 255, 220 / 255, 1)
    readonly property color primary: "#000000"
    readonly property color secondary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.6)
    readonly property color quaternary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.18)
    readonly property color accent: "#007aff"
}
