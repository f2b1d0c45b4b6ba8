import QtQuick
import QtQuick.Controls
import gui

// A one-line label that elides; when it does, hovering shows the full text.
Label {
    id: label
    color: Style.textColorWhite
    font.pixelSize: Style.textSizeNormal
    elide: Text.ElideRight
    maximumLineCount: 1

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && label.truncated
    ToolTip.text: label.text
    ToolTip.delay: 500
}
