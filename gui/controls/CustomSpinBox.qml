import QtQuick
import QtQuick.Controls
import gui

SpinBox {
    id: control
    editable: true
    font.pixelSize: Style.textSizeNormal
    Accessible.name: accessibleName
    property string accessibleName

    contentItem: TextInput {
        text: control.displayText
        font: control.font
        color: Style.textColorWhite
        selectionColor: Style.primaryColor
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhDigitsOnly
    }
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: Style.controlHeight
        radius: Style.cornerRadius
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        FocusFrame { shown: control.activeFocus }
    }
}
