import QtQuick
import QtQuick.Controls
import gui
import "ControlKeys.js" as ControlKeys

// The program's one check box: the box icons of the style (empty, partly and fully checked),
// highlighted while checked or hovered.
CheckBox {
    id: control
    font.pixelSize: Style.textSizeNormal
    hoverEnabled: true
    spacing: Style.spacing
    Accessible.name: text
    Keys.onReturnPressed: ControlKeys.activate(control)
    Keys.onEnterPressed: ControlKeys.activate(control)
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.delay: 500

    indicator: Image {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: Style.iconSize
        height: Style.iconSize
        source: Style.iconSource(control.checkState === Qt.Checked ? "qrc:/img/icons/box_checked"
                                 : control.checkState === Qt.PartiallyChecked ? "qrc:/img/icons/box_partial"
                                                                              : "qrc:/img/icons/box_empty",
                                 control.checkState !== Qt.Unchecked || control.hovered)
        sourceSize.width: Style.iconSize
        sourceSize.height: Style.iconSize
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Style.textColorWhite
        opacity: control.enabled ? Style.textOpacityHigh : Style.textOpacityDisabled
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
    background: Item {
        implicitHeight: Style.iconSize + 4
        FocusFrame { shown: control.visualFocus }
    }
}
