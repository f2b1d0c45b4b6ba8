import QtQuick
import QtQuick.Controls
import gui

// An entry of a StyledMenu: the text in the style's colours, highlighted when hovered; a
// checkable entry marks the checked one.
MenuItem {
    id: entry
    font.pixelSize: Style.textSizeLarge
    Accessible.name: text
    indicator: Item {}
    contentItem: Text {
        leftPadding: Style.spacing
        rightPadding: Style.spacing
        text: entry.text
        font: entry.font
        color: entry.highlighted || entry.checked ? Style.primaryColorVariant : Style.textColorWhite
        opacity: entry.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        color: entry.highlighted ? Style.hoverColor : Style.transparent
        radius: Style.cornerRadius
    }
}
