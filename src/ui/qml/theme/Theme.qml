pragma Singleton
import QtQuick

// The look every screen shares: always light, whatever the desktop's colour
// scheme. Sizes are in pixels and follow the phone design's text styles.
// The text colours are the design's, darkened as little as WCAG AA asks
// (4.5:1 for text, 3:1 for control outlines) on every background they are
// drawn on; ThemeContrastTest checks each pair.
QtObject {
    readonly property color background: Qt.rgba(239 / 255, 235 / 255, 231 / 255, 1)
    readonly property color lightGrey: Qt.rgba(220 / 255, 220 / 255, 220 / 255, 1)
    readonly property color primary: "#000000"
    readonly property color secondary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.78)
    readonly property color quaternary: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.18)
    readonly property color accent: "#0062cc"
    readonly property color white: "#ffffff"
    readonly property color green: "#34c759"
    readonly property color red: "#c8001a"
    readonly property color yellow: "#ffcc00"
    // Text on yellow tints: the design's yellow itself is unreadable on white.
    readonly property color yellowText: "#806000"

    readonly property string fontFamily: "Noto Sans"
    readonly property int titleSize: 28
    readonly property int headlineSize: 17
    readonly property int bodySize: 17
    readonly property int calloutSize: 16
    readonly property int footnoteSize: 13
    readonly property int captionSize: 12
    readonly property int caption2Size: 11

    // The platform's default padding around controls and rows.
    readonly property int padding: 16
    readonly property int navigationBarHeight: 44
    // Rows, buttons and forms grow no wider than this on wide windows.
    readonly property int maxContentWidth: 760
    // Running text at the title size stays this narrow.
    readonly property int maxTextWidth: 960
}
