import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// A button that shows an icon of the style's naming (base + "_white" / "_lightblue" + ".svg").
Button {
    id: control
    property string iconBase
    property int iconSize: Style.iconSize
    readonly property bool iconHighlighted: hovered || checked || pressed
    flat: true
    hoverEnabled: true
    padding: 6
    display: AbstractButton.IconOnly
    Accessible.name: text
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 500

    contentItem: Image {
        source: control.iconBase.length > 0 ? Style.iconSource(control.iconBase, control.iconHighlighted) : ""
        sourceSize.width: control.iconSize
        sourceSize.height: control.iconSize
        fillMode: Image.PreserveAspectFit
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
    }
    background: Rectangle {
        radius: Style.cornerRadius
        color: control.pressed ? Style.pressedColor : (control.hovered ? Style.hoverColor : Style.transparent)
        FocusFrame { shown: control.visualFocus }
    }
}
