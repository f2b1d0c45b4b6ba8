import QtQuick
import QtQuick.Controls
import gui

// Header of a product line in the grid: opens and closes the section; in bulk mode a box
// selects the whole line.
Button {
    id: control
    property string productLine
    property bool expanded: true
    property bool selectable: false
    property var productModel: null
    property int bulkTask: -1
    flat: true
    hoverEnabled: true
    text: productLine
    font.pixelSize: Style.headerSize3
    Accessible.name: productLine
    onClicked: expanded = !expanded

    function selectLine(selected) {
        if (!productModel)
            return
        productModel.selectProductLine(productLine, selected, bulkTask)
        lineBox.checked = productModel.checkProductLineSelected(productLine, bulkTask)
    }

    contentItem: Row {
        spacing: Style.spacing
        CheckBox {
            id: lineBox
            visible: control.selectable
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("Select %1").arg(control.productLine)
            onClicked: control.selectLine(checked)
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: Style.iconSource(control.expanded ? "qrc:/img/icons/chevron_down" : "qrc:/img/icons/chevron_right",
                                     control.hovered)
            sourceSize.width: Style.iconSize
            sourceSize.height: Style.iconSize
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.hovered ? Style.primaryColorVariant : Style.textColorWhite
        }
    }
    background: Item {}
}
