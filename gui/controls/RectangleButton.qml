import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// The filled main button; while animationRunning a busy animation runs beside its text.
Button {
    id: control
    property bool animationRunning: false
    property color fillColor: Style.primaryColor
    hoverEnabled: true
    font.pixelSize: Style.buttonSize
    font.letterSpacing: Style.buttonSpacing
    implicitHeight: 40
    Accessible.name: text
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 500

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Style.spacing
            CustomBusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.animationRunning
                running: control.animationRunning
                // The button speaks for itself.
                Accessible.ignored: true
                implicitWidth: 20
                implicitHeight: 20
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: Style.textColorWhite
                opacity: control.enabled || control.animationRunning ? Style.textOpacityHigh : Style.textOpacityMed
            }
        }
    }
    background: Rectangle {
        radius: Style.cornerRadius
        color: control.enabled ? (control.pressed ? Qt.darker(control.fillColor, 1.2)
                                                  : (control.hovered ? Qt.lighter(control.fillColor, 1.15) : control.fillColor))
                               : Qt.darker(control.fillColor, 1.6)
        FocusFrame { shown: control.visualFocus }
    }
}
