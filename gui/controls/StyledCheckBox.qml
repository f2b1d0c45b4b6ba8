import QtQuick
import QtQuick.Controls
import gui

CheckBox {
    id: control
    font.pixelSize: Style.textSizeNormal
    hoverEnabled: true
    Accessible.name: text
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 500

    contentItem: Text {
        leftPadding: control.indicator.width + Style.spacing
        text: control.text
        font: control.font
        color: Style.textColorWhite
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}
