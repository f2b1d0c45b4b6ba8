import QtQuick
import QtQuick.Controls
import gui
import "CatalogueLogic.js" as Logic

// The products in rows of the grid proxy, in sections per product line: grid tiles or list
// rows, collapsible lines, and in bulk mode a selection box on each line's header. A rebuild
// of the rows keeps the scroll position unless the view asked for the top.
ListView {
    id: grid
    objectName: "productGrid"
    property bool gridLayout: true
    property int itemsPerRow: 1
    property var collapsedSections: ({})
    property bool bulkMode: false
    property int bulkTask: -1
    property var productModel: null
    property var actions: null
    // Bumped whenever a tile's selection changes, so the line boxes read their state again.
    property int selectionRevision: 0
    // False until the next rebuild when the view wants the list to start at the top.
    property bool keepPosition: true
    property int anchorRow: -1

    signal pageRequested(var product)
    signal menuRequested(var product, Item anchor, real x, real y)
    signal sectionToggled(string productLine)

    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: CustomScrollBar {}

    readonly property real rowOffset: gridLayout ? Math.max(0, Math.floor((width - itemsPerRow * Logic.TileWidth) / 2)) : 0

    Connections {
        target: grid.model
        ignoreUnknownSignals: true
        function onModelAboutToBeReset() {
            grid.anchorRow = grid.keepPosition ? grid.indexAt(grid.width / 2, grid.contentY + Logic.SectionHeight + 1) : -1
        }
        function onRowsInserted() {
            if (grid.anchorRow >= 0 && grid.anchorRow < grid.count)
                grid.positionViewAtIndex(grid.anchorRow, ListView.Beginning)
            else
                grid.positionViewAtBeginning()
            grid.anchorRow = -1
            grid.keepPosition = true
        }
    }

    section.property: "object.productLine"
    section.criteria: ViewSection.FullString
    section.delegate: DropdownButton {
        required property string section
        width: grid.width
        height: Logic.SectionHeight
        leftPadding: grid.rowOffset + Style.spacing
        productLine: section
        expanded: grid.collapsedSections[section] !== true
        selectable: grid.bulkMode
        productModel: grid.productModel
        bulkTask: grid.bulkTask
        selectionRevision: grid.selectionRevision
        onToggleRequested: grid.sectionToggled(section)
    }

    delegate: Item {
        id: row
        required property var object
        readonly property bool collapsed: object !== null && grid.collapsedSections[object.productLine] === true
        readonly property var products: object !== null && !collapsed ? object.products : []
        width: grid.width
        height: collapsed ? 0 : (grid.gridLayout ? Logic.TileHeight : Logic.ListRowHeight)
        visible: !collapsed

        Row {
            x: grid.rowOffset
            // A fixed number of tiles per row that take the row's products: a rebuilt or reused
            // row gives its tiles other products instead of making new tiles.
            Repeater {
                model: grid.gridLayout ? grid.itemsPerRow : 0
                delegate: ProductDelegate {
                    required property int index
                    width: Logic.TileWidth
                    height: Logic.TileHeight
                    visible: product !== null
                    product: index < row.products.length ? row.products[index] : null
                    actions: grid.actions
                    bulkMode: grid.bulkMode
                    bulkTask: grid.bulkTask
                    onPageRequested: product => grid.pageRequested(product)
                    onMenuRequested: (product, anchor, x, y) => grid.menuRequested(product, anchor, x, y)
                    onSelectionChanged: grid.selectionRevision++
                }
            }
            Repeater {
                model: grid.gridLayout ? 0 : grid.itemsPerRow
                delegate: ProductDelegateCompact {
                    required property int index
                    width: Math.floor((grid.width - Style.spacing) / 2)
                    height: Logic.ListRowHeight
                    visible: product !== null
                    product: index < row.products.length ? row.products[index] : null
                    actions: grid.actions
                    bulkMode: grid.bulkMode
                    bulkTask: grid.bulkTask
                    onPageRequested: product => grid.pageRequested(product)
                    onMenuRequested: (product, anchor, x, y) => grid.menuRequested(product, anchor, x, y)
                    onSelectionChanged: grid.selectionRevision++
                }
            }
        }
    }
}
