import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// A text button without a frame: the style's text colour, a faint overlay when hovered.
Button {
    id: control
    property int textSize: Style.buttonNormalSize
    property color textColor: Style.textColorWhite
    flat: true
    hoverEnabled: true
    font.pixelSize: textSize
    font.letterSpacing: Style.buttonSpacing
    padding: Style.spacing
    Accessible.name: text
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? Style.primaryColorVariant : control.textColor
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Style.cornerRadius
        color: control.pressed ? Style.pressedColor : (control.hovered ? Style.hoverColor : Style.transparent)
        FocusFrame { shown: control.visualFocus }
    }
}
