import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import ProductProxyModel 1.0

// The products in rows per product line, filtered by the sidebar's status filter.
Item {
    id: page
    property var productModel: null
    property int statusFilter: 0
    property int bulkFilter: -1
    readonly property int tileWidth: 220

    function updateView() { grid.updateModel() }

    // qmllint disable type
    ProductProxyModel {
        id: grid
        sourceModel: page.productModel ? page.productModel.products : null
        productCategories: page.productModel ? page.productModel.productLineFilter : []
        sortProperty: "sortID"
        statusFilter: page.statusFilter
        bulkFilter: page.bulkFilter
        itemsPerRow: Math.max(1, Math.floor((rows.width - Style.margin) / (page.tileWidth + Style.spacing)))
        onSourceModelChanged: updateModel()
    }
    // qmllint enable type

    Label {
        anchors.centerIn: parent
        visible: rows.count === 0
        text: page.productModel && page.productModel.modelReady ? qsTr("No products match.") : ""
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeLarge
    }

    ListView {
        id: rows
        anchors.fill: parent
        anchors.margins: Style.margin
        clip: true
        model: grid.proxyModel // qmllint disable type
        spacing: Style.spacing
        reuseItems: true
        ScrollBar.vertical: CustomScrollBar {}
        section.property: "object.productLine"
        section.delegate: Label {
            required property string section
            text: section
            color: Style.textColorWhite
            font.family: Style.nameFontFamily
            font.pixelSize: Style.headerSize3
            topPadding: Style.margin
            bottomPadding: Style.spacing
        }
        delegate: Row {
            id: row
            required property var object
            spacing: Style.spacing
            Repeater {
                model: row.object ? row.object.products : []
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    width: page.tileWidth
                    height: 72
                    radius: Style.cornerRadius
                    color: Style.backgroundColor
                    border.color: Style.borderColor
                    Accessible.role: Accessible.Button
                    Accessible.name: tile.modelData.name
                    Column {
                        anchors.fill: parent
                        anchors.margins: Style.spacing
                        spacing: 4
                        TooltipLabel {
                            width: parent.width
                            text: tile.modelData.name
                            font.family: Style.nameFontFamily
                            font.pixelSize: Style.textSizeLarge
                        }
                        Label {
                            text: tile.modelData.sizeDownload
                            color: Style.textColorWhite
                            opacity: Style.textOpacityMed
                            font.pixelSize: Style.textSizeSmall
                        }
                    }
                }
            }
        }
    }
}
