import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "CatalogueLogic.js" as Logic

// The products in rows of the grid proxy, in sections per product line: grid tiles or list
// rows, collapsible lines, and in bulk mode a selection box on each line's header. A rebuild
// of the rows keeps the scroll position unless the view asked for the top. For the keyboard
// the grid is one Tab stop: it hands the focus to a tile, the arrow keys move between the
// tiles, Tab and Shift+Tab leave the grid.
ListView {
    id: grid
    objectName: "productGrid"
    property bool gridLayout: true
    property int itemsPerRow: 1
    // A JavaScript map: product line -> true while collapsed.
    property var collapsedSections: ({})
    property bool bulkMode: false
    property int bulkTask: -1
    property ProductModel productModel: null
    property ProductActions actions: null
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
    activeFocusOnTab: true
    keyNavigationEnabled: false

    // The tile that had the focus last, as row and column.
    property int focusRow: -1
    property int focusColumn: 0
    // Tab gives the focus to the view (a focus scope, which would pass it to whatever item had
    // it last): it goes to the tile that had it last, else to the first tile shown.
    onActiveFocusChanged: if (activeFocus) focusInside()
    function focusInside() {
        if (!focusTile(focusRow >= 0 && focusRow < count ? focusRow : firstShownRow(), focusColumn, 1))
            focusTile(count - 1, focusColumn, -1)
    }

    function firstShownRow() {
        const row = indexAt(width / 2, contentY + 1)
        return row >= 0 ? row : 0
    }
    // How many tiles a row shows (none while its product line is collapsed).
    function tilesIn(row) {
        // The model is the grid proxy's rows (an ObjectModel).
        const entry = model ? model.get(row) as ProductModelRow : null
        // Qt 6.4's linter knows no QList of objects (the row's products).
        return entry && collapsedSections[entry.productLine] !== true ? entry.products.length : 0 // qmllint disable type
    }
    // Focuses the tile at row and column (-1: the last one), or in the nearest row with tiles
    // in the direction step (+1 down, -1 up); false when there is none.
    function focusTile(row, column, step) {
        for (let r = row; r >= 0 && r < count; r += step) {
            const tiles = tilesIn(r)
            if (tiles === 0)
                continue
            positionViewAtIndex(r, ListView.Contain)
            const rowItem = itemAtIndex(r)
            const at = column < 0 ? tiles - 1 : Math.min(column, tiles - 1)
            const tile = rowItem ? rowItem.tileAt(at) : null
            if (!tile)
                return false
            focusRow = r
            focusColumn = at
            tile.forceActiveFocus(Qt.TabFocusReason)
            return true
        }
        return false
    }
    // An arrow key on the tile at row and column.
    function moveFocus(key, row, column) {
        switch (key) {
        case Qt.Key_Left:
            return column > 0 ? focusTile(row, column - 1, -1) : focusTile(row - 1, -1, -1)
        case Qt.Key_Right:
            return column + 1 < tilesIn(row) ? focusTile(row, column + 1, 1) : focusTile(row + 1, 0, 1)
        case Qt.Key_Up:
            return focusTile(row - 1, column, -1)
        case Qt.Key_Down:
            return focusTile(row + 1, column, 1)
        }
        return false
    }
    // Shift+Tab from a tile: to whatever comes before the grid.
    function leaveBackwards() {
        const before = grid.nextItemInFocusChain(false)
        if (before)
            before.forceActiveFocus(Qt.BacktabFocusReason)
    }

    readonly property real rowOffset: gridLayout ? Math.max(0, Math.floor((width - itemsPerRow * Logic.TileWidth) / 2)) : 0

    Connections {
        target: grid.model
        ignoreUnknownSignals: true
        function onModelAboutToBeReset() {
            // The rows are made anew: a remembered row would name another one.
            grid.focusRow = -1
            grid.focusColumn = 0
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
        required property ProductModelRow object
        required property int index
        readonly property bool collapsed: object !== null && grid.collapsedSections[object.productLine] === true
        // The row's products, or a JavaScript array while collapsed.
        readonly property var products: object !== null && !collapsed ? object.products : [] // qmllint disable type
        width: grid.width
        height: collapsed ? 0 : (grid.gridLayout ? Logic.TileHeight : Logic.ListRowHeight)
        visible: !collapsed

        onActiveFocusChanged: if (activeFocus) grid.focusInside()

        function tileAt(column) {
            return (grid.gridLayout ? gridTiles : listTiles).itemAt(column)
        }

        Row {
            x: grid.rowOffset
            // A fixed number of tiles per row that take the row's products: a rebuilt or reused
            // row gives its tiles other products instead of making new tiles.
            Repeater {
                id: gridTiles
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
                    Keys.onLeftPressed: grid.moveFocus(Qt.Key_Left, row.index, index)
                    Keys.onRightPressed: grid.moveFocus(Qt.Key_Right, row.index, index)
                    Keys.onUpPressed: grid.moveFocus(Qt.Key_Up, row.index, index)
                    Keys.onDownPressed: grid.moveFocus(Qt.Key_Down, row.index, index)
                    Keys.onBacktabPressed: grid.leaveBackwards()
                }
            }
            Repeater {
                id: listTiles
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
                    Keys.onLeftPressed: grid.moveFocus(Qt.Key_Left, row.index, index)
                    Keys.onRightPressed: grid.moveFocus(Qt.Key_Right, row.index, index)
                    Keys.onUpPressed: grid.moveFocus(Qt.Key_Up, row.index, index)
                    Keys.onDownPressed: grid.moveFocus(Qt.Key_Down, row.index, index)
                    Keys.onBacktabPressed: grid.leaveBackwards()
                }
            }
        }
    }
}
