import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// A menu in the window's colours; once closed, the keyboard focus goes back where it was.
Menu {
    id: menu
    property Item focusBefore: null
    onAboutToShow: focusBefore = Overlay.overlay ? Overlay.overlay.Window.activeFocusItem : null
    onClosed: if (Overlay.overlay) ControlKeys.returnFocus(focusBefore, Overlay.overlay.Window.activeFocusItem, Overlay.overlay)
    font.pixelSize: Style.textSizeLarge
    background: Rectangle {
        implicitWidth: 200
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        radius: Style.cornerRadius
    }
}
