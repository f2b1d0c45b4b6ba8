import QtQuick
import QtQuick.Controls
import gui
import Orvane

// Header of a product line in the grid: a click asks to open or close the section; in bulk
// mode a box selects the whole line through the product model and shows whether the whole
// line is selected.
Button {
    id: control
    property string productLine
    property bool expanded: true
    property bool selectable: false
    property ProductModel productModel: null
    property int bulkTask: -1
    // Changed by the view whenever a tile's selection changes; the box then reads its state again.
    property int selectionRevision: 0
    signal toggleRequested()
    flat: true
    hoverEnabled: true
    // Headers stay out of the Tab order: the grid is one stop whose tiles take the arrow keys.
    focusPolicy: Qt.NoFocus
    text: productLine
    font.pixelSize: Style.headerSize3
    font.family: Style.nameFontFamily
    Accessible.name: productLine
    onClicked: toggleRequested()

    function selectLine(selected) {
        if (!productModel)
            return
        productModel.selectProductLine(productLine, selected, bulkTask)
        refreshSelection()
    }
    function refreshSelection() {
        if (productModel && selectable)
            lineBox.checked = productModel.checkProductLineSelected(productLine, bulkTask)
    }
    onSelectionRevisionChanged: refreshSelection()
    onSelectableChanged: refreshSelection()
    onProductLineChanged: refreshSelection()
    Component.onCompleted: refreshSelection()
    // Whole-catalogue and whole-line selections (entering bulk mode clears every selection).
    Connections {
        target: control.selectable ? control.productModel : null
        ignoreUnknownSignals: true
        function onSelectionChanged() { control.refreshSelection() }
    }

    contentItem: Row {
        spacing: Style.spacing
        StyledCheckBox {
            id: lineBox
            objectName: "lineSelectionBox"
            visible: control.selectable
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("Select %1").arg(control.productLine)
            onClicked: control.selectLine(checked)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.hovered ? Style.primaryColorVariant : Style.textColorWhite
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: Style.iconSource(control.expanded ? "qrc:/img/icons/chevron_up" : "qrc:/img/icons/chevron_down",
                                     control.hovered)
            sourceSize.width: Style.iconSize
            sourceSize.height: Style.iconSize
        }
    }
    background: Item {}
}
