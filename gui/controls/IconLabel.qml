import QtQuick
import QtQuick.Controls
import gui

// An icon followed by a text.
Row {
    id: root
    property string iconBase
    property alias text: label.text
    property alias font: label.font
    property bool highlighted: false
    spacing: Style.iconSpacing

    Image {
        anchors.verticalCenter: parent.verticalCenter
        source: root.iconBase.length > 0 ? Style.iconSource(root.iconBase, root.highlighted) : ""
        sourceSize.width: Style.iconSize
        sourceSize.height: Style.iconSize
    }
    Label {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        color: root.highlighted ? Style.primaryColorVariant : Style.textColorWhite
        font.pixelSize: Style.textSizeNormal
    }
}
