import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys
import "../shell/ShellLogic.js" as Logic

// An exclusive, checkable sidebar button with a counter (hidden when 0) or a "!" marker.
Button {
    id: control
    property int counter: 0
    property bool marker: false
    checkable: true
    autoExclusive: true
    hoverEnabled: true
    font.pixelSize: Style.buttonSize
    font.letterSpacing: Style.buttonSpacing
    leftPadding: Style.margin
    rightPadding: Style.margin
    implicitHeight: 36
    Accessible.name: text + (badge.text.length > 0 ? " " + badge.text : "")
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)

    contentItem: Item {
        Text {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.checked ? Style.primaryColorVariant : Style.textColorWhite
            opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
        }
        Text {
            id: badge
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: Logic.counterText(control.counter, control.marker, Qt.locale())
            font.family: control.font.family
            font.pixelSize: Style.textSizeNormal
            color: control.marker ? Style.statusColorOrange : Style.textColorWhite
            opacity: control.enabled ? Style.textOpacityMed : Style.textOpacityDisabled
        }
        implicitWidth: label.implicitWidth + badge.implicitWidth + 3 * Style.spacing
    }
    background: Rectangle {
        radius: Style.cornerRadius
        color: control.checked ? Style.pressedColor : (control.hovered ? Style.hoverColor : Style.transparent)
        Rectangle {
            visible: control.checked
            width: 3
            height: parent.height - 12
            radius: 1.5
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            color: Style.primaryColor
        }
        FocusFrame { shown: control.visualFocus }
    }
}
