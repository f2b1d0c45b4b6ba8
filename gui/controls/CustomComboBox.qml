import QtQuick
import QtQuick.Controls
import gui

ComboBox {
    id: control
    font.pixelSize: Style.textSizeNormal
    Accessible.name: displayText

    contentItem: Text {
        leftPadding: Style.spacing
        text: control.displayText
        font: control.font
        color: Style.textColorWhite
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: Style.controlHeight
        radius: Style.cornerRadius
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        FocusFrame { shown: control.visualFocus }
    }
}
