import QtQuick
import QtQuick.Controls
import gui

// A menu in the window's colours.
Menu {
    id: menu
    font.pixelSize: Style.textSizeLarge
    background: Rectangle {
        implicitWidth: 200
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        radius: Style.cornerRadius
    }
}
