import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// A flat button with an icon of the style's naming before its text.
Button {
    id: control
    property string iconBase
    flat: true
    hoverEnabled: true
    padding: 6
    font.pixelSize: Style.buttonNormalSize
    font.letterSpacing: Style.buttonSpacing
    Accessible.name: text
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 500

    contentItem: IconLabel {
        iconBase: control.iconBase
        text: control.text
        font: control.font
        highlighted: control.hovered || control.pressed
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
    }
    background: Rectangle {
        radius: Style.cornerRadius
        color: control.pressed ? Style.pressedColor : (control.hovered ? Style.hoverColor : Style.transparent)
        FocusFrame { shown: control.visualFocus }
    }
}
