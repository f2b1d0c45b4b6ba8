import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// A product page's first line: the back arrow and the product's name.
RowLayout {
    id: header
    property string title
    signal backRequested()
    spacing: Style.spacing

    IconButton {
        objectName: "pageBackButton"
        iconBase: "qrc:/img/icons/back"
        iconSize: 24
        text: qsTr("Back")
        ToolTip.text: text
        onClicked: header.backRequested()
    }
    TooltipLabel {
        Layout.fillWidth: true
        text: header.title
        font.family: Style.nameFontFamily
        font.pixelSize: Style.headerSize2
    }
}
