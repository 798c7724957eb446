pragma Singleton
import QtQuick

// The look every screen shares, light or dark as the desktop asks (`dark`,
// which the window binds to the desktop's colour scheme). Each colour is the
// light one unless `dark` is set; the dark ones are the `dark…` ones below, and
// keep every text at WCAG AA contrast (4.5:1) on the surfaces it is drawn on.
// The light text colours are the design's, darkened as little as WCAG AA asks
// (4.5:1 for text, 3:1 for control outlines) on every background they are
// drawn on; ThemeContrastTest checks each pair. Sizes are in pixels and
// follow the phone design's text styles.
QtObject {
    id: theme

    property bool dark: false

    readonly property color background: dark ? darkBackground : Qt.rgba(239 / 255, 235 / 255, 231 / 255, 1)
    readonly property color lightGrey: dark ? darkLightGrey : Qt.rgba(220 / 255, 220 / 255, 220 / 255, 1)
    readonly property color primary: dark ? darkPrimary : "#000000"
    readonly property color secondary: dark ? darkSecondary : Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.78)
    readonly property color quaternary: dark ? darkQuaternary : Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.18)
    readonly property color accent: dark ? darkAccent : "#0062cc"
    readonly property color white: "#ffffff"
    readonly property color green: dark ? darkGreen : "#34c759"
    readonly property color red: dark ? darkRed : "#c8001a"
    readonly property color yellow: dark ? darkYellow : "#ffcc00"
    // Text on yellow tints: the design's yellow itself is unreadable on white.
    readonly property color yellowText: dark ? darkYellowText : "#806000"

    // What panels, sheets, menus and rows are drawn on (white where it is light).
    readonly property color surface: dark ? darkSurface : white
    // What white text is drawn on: buttons, the selected segment, selections.
    readonly property color accentFill: dark ? darkAccentFill : accent
    // What white text is drawn on in red: the swiped row's Delete.
    readonly property color redFill: dark ? darkRedFill : red
    // Error texts on surfaces.
    readonly property color redText: dark ? darkRedText : "#c0392b"

    // A tint that darkens what it covers where it is light, and lightens it
    // where it is dark: hovered and pressed rows, thin borders.
    function shade(alpha) {
        return dark ? Qt.rgba(1, 1, 1, Math.min(1, alpha * 1.6)) : Qt.rgba(0, 0, 0, alpha)
    }
    // The label colour at a strength: handles, hairlines, disabled glyphs.
    function ink(alpha) {
        return dark ? Qt.rgba(0.92, 0.92, 0.96, alpha) : Qt.rgba(0.24, 0.24, 0.26, alpha)
    }

    // The dark look.
    readonly property color darkBackground: "#1c1c1e"
    readonly property color darkSurface: "#2c2c2e"
    readonly property color darkLightGrey: "#3a3a3c"
    readonly property color darkPrimary: "#ffffff"
    readonly property color darkSecondary: Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.6)
    readonly property color darkQuaternary: Qt.rgba(235 / 255, 235 / 255, 245 / 255, 0.18)
    readonly property color darkAccent: "#5eadff"
    readonly property color darkAccentFill: "#0060df"
    readonly property color darkGreen: "#30d158"
    readonly property color darkRed: "#ff6961"
    readonly property color darkYellow: "#ffd60a"
    readonly property color darkYellowText: "#ffd60a"
    readonly property color darkRedText: "#ff6961"
    readonly property color darkRedFill: "#d70015"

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
