import QtQuick
import QtQuick.Controls
import gui

// A one-line text field in the window's colours, with the focus ring while it is edited.
TextField {
    id: field
    implicitHeight: Style.controlHeight
    color: Style.textColorWhite
    placeholderTextColor: Qt.rgba(1, 1, 1, Style.textOpacityDisabled + 0.15)
    selectionColor: Style.primaryColor
    selectedTextColor: Style.textColorWhite
    font.pixelSize: Style.textSizeNormal
    selectByMouse: true
    Accessible.role: Accessible.EditableText

    background: Rectangle {
        radius: Style.cornerRadius
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        FocusFrame { shown: field.activeFocus }
    }
}
