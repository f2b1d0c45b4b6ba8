import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// One line of the settings: a caption, a value and an optional button.
RowLayout {
    id: row
    property string caption
    property string value
    property string buttonIcon
    property string buttonText
    property string tooltip
    signal buttonClicked()
    spacing: Style.spacing

    Label {
        Layout.preferredWidth: 190
        text: row.caption
        color: Style.textColorWhite
        font.pixelSize: Style.textSizeNormal
        wrapMode: Text.Wrap
    }
    TooltipLabel {
        Layout.fillWidth: true
        text: row.value
        opacity: Style.textOpacityMed
    }
    IconButton {
        visible: row.buttonIcon.length > 0
        iconBase: row.buttonIcon
        text: row.buttonText
        ToolTip.text: row.tooltip.length > 0 ? row.tooltip : row.buttonText
        onClicked: row.buttonClicked()
    }
}
