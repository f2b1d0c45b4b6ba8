pragma Singleton
import QtQuick

// Colours, sizes and fonts of every view. Pages take their looks from here only.
QtObject {
    readonly property color textColorWhite: "white"
    readonly property color primaryColor: "#3b82f6"
    readonly property color primaryColorVariant: "#60a5fa"
    readonly property color backgroundColor: "#202022"
    readonly property color backgroundColorDark: "#171717"
    readonly property color overlayColor: "#bfdbfe"
    readonly property color dividerColor: "#334155"
    readonly property color borderColor: "#333333"
    readonly property color statusColorGreen: "#63e84a"
    readonly property color statusColorOrange: "#ff783b"
    readonly property color fallBackPictureColor: "#020d21"
    readonly property color fallBackPictureColorZO: "#64748B"
    // Surfaces derived from the palette above.
    readonly property color surfaceColor: Qt.lighter(backgroundColor, 1.35)
    readonly property color hoverColor: Qt.rgba(overlayColor.r, overlayColor.g, overlayColor.b, 0.08)
    readonly property color pressedColor: Qt.rgba(overlayColor.r, overlayColor.g, overlayColor.b, 0.16)
    readonly property color shadeColor: Qt.rgba(0, 0, 0, 0.55)
    readonly property color transparent: "transparent"
    // The mark around whatever has the keyboard focus, the same on every control.
    readonly property color focusColor: overlayColor
    readonly property int focusWidth: 2

    readonly property real textOpacityHigh: 1.0
    readonly property real textOpacityMed: 0.7
    readonly property real textOpacityDisabled: 0.3

    readonly property int headerSize1: 29
    readonly property int headerSize2: 23
    readonly property int headerSize3: 19
    readonly property int textSizeLarge: 15
    readonly property int textSizeNormal: 12
    readonly property int textSizeSmall: 11
    readonly property int buttonSize: 15
    readonly property int buttonNormalSize: 12
    readonly property int buttonSmallSize: 11
    readonly property int captionSize: 9

    readonly property int fontWeightNormal: Font.Normal
    readonly property int fontWeightMedium: Font.Medium

    readonly property real headlineSpacing: 0.15
    readonly property real textSpacing: 0.25
    readonly property real buttonSpacing: 0.75
    readonly property int iconSpacing: 10
    readonly property int cornerRadius: 6

    // Layout units.
    readonly property int spacing: 8
    readonly property int margin: 16
    readonly property int controlHeight: 32
    readonly property int iconSize: 20
    readonly property int taskStripHeight: 80
    readonly property int bulkTaskStripHeight: 160
    readonly property int fadeDuration: 150

    // Text face and the face of product names (the window loads both).
    readonly property FontLoader textFont: FontLoader { source: "qrc:/fonts/fonts/NewsGothicMT.ttf" }
    readonly property FontLoader nameFont: FontLoader { source: "qrc:/fonts/fonts/Manrope-SemiBold.ttf" }
    readonly property string fontFamily: textFont.status === FontLoader.Ready ? textFont.name : "sans-serif"
    readonly property string nameFontFamily: nameFont.status === FontLoader.Ready ? nameFont.name : fontFamily

    // An icon resource: base + "_white" normally, base + "_lightblue" when highlighted.
    function iconSource(base, highlighted) {
        return base + (highlighted ? "_lightblue" : "_white") + ".svg"
    }
}
