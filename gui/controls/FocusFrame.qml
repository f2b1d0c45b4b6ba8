import QtQuick
import gui

// The keyboard focus mark: a ring just outside the item it fills, in the style's focus colour.
Rectangle {
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -Style.focusWidth
    visible: shown
    color: Style.transparent
    radius: Style.cornerRadius + Style.focusWidth
    border.width: Style.focusWidth
    border.color: Style.focusColor
}
