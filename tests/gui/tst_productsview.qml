import QtQuick
import QtQuick.Controls
import QtTest
import gui
import CatalogueRecords 1.0 as Records
import OrvaneTestDoubles 1.0

// The products view over real product records: rows per width, tabs, hidden products,
// search, sections, the list layout and the bulk selection with modifier keys.
TestCase {
    id: test
    name: "ProductsView"
    when: windowShown
    visible: true
    width: 1100
    height: 700

    property var calls: []
    function record(what) { calls.push(what) }
    function called(name) { return calls.filter(call => call[0] === name) }

    ProductModelDouble {
        id: productModel
        property Records.ObjectModel products: Records.ObjectModel {}
        property var productLineFilter: ["Strings", "Brass"]
        property var driveFilter: ["Data (/data)", "Samples (/mnt/samples)"]
        property string currentDriveFilter: ""
        property int newCounter: 0
        property int updateCounter: 0
        property int instCounter: 2
        property int notInstCounter: 6
        property int hiddenCount: 1
        property bool modelLoading: false
        signal selectionChanged()
        function all() {
            const list = []
            for (let i = 0; i < products.size; ++i)
                list.push(products.get(i))
            return list
        }
        function selectAllProducts(selected, bulkTask) {
            test.record(["selectAllProducts", selected, bulkTask])
            if (!selected)
                all().forEach(product => product.enabled = 0)
            selectionChanged()
        }
        function selectProductLine(line, selected, bulkTask) {
            test.record(["selectProductLine", line, selected, bulkTask])
            all().filter(product => product.productLine === line).forEach(product => product.enabled = selected ? 2 : 0)
            selectionChanged()
        }
        function checkProductLineSelected(line, bulkTask) {
            return all().filter(product => product.productLine === line).every(product => product.enabled !== 0)
        }
        function refreshModel() { test.record(["refreshModel"]) }
        function updateProductCounters() {}
    }
    DownloadModelDouble {
        id: downloadModel
        property int bulkTask: -1
        function connectBulkTaskPossible(connected) { test.record(["connectBulkTaskPossible", connected]) }
        function checkBulkTaskPossible() { test.record(["checkBulkTaskPossible"]) }
    }
    PopupFlags {
        id: flags
        bulkInstructionsDSA: false
    }
    ShellPopups {
        id: popups
        flags: flags
        productModel: productModel
    }
    ProductActions {
        id: actions
        productModel: productModel
        downloadModel: downloadModel
        popups: popups
        tab: view.statusFilterQML
    }
    ProductsView {
        id: view
        width: test.width
        height: test.height
        productModel: productModel
        downloadModel: downloadModel
        popups: popups
        actions: actions
    }

    Component { id: productComponent; Records.ProductObject {} }

    function initTestCase() {
        const specs = [
            ["Violins", "Strings", 3, false], ["Violas", "Strings", 3, false], ["Cellos", "Strings", 3, false],
            ["Basses", "Strings", 3, false], ["Harps", "Strings", 3, true],
            ["Horns", "Brass", 1, false], ["Trumpets", "Brass", 1, false], ["Tubas", "Brass", 3, false]
        ]
        specs.forEach((spec, i) => {
            const product = productComponent.createObject(null, {
                name: spec[0], shortName: spec[0], productLine: spec[1], sortID: i, productType: 2 })
            Records.RecordHelper.initUserHidden(product, spec[3])
            product.fullyInstalled = spec[2] === 1
            product.status = spec[2]
            productModel.products.add(product)
        })
        view.updateView()
    }
    function init() {
        calls = []
        view.width = test.width
        view.statusFilterQML = 0
        view.gridLayout = true
        view.collapsedSections = ({})
        view.showHidden = false
        view.sortProp = "sortID"
        view.sortOrder = false
        findChild(view, "productSearch").text = ""
        if (view.bulkModeActive)
            view.leaveBulkMode()
        view.updateView()
    }
    function cleanup() {
        if (popups.current)
            popups.current.close()
        tryCompare(popups, "current", null)
    }

    function items(objectName) {
        const found = []
        const walk = item => {
            if (item.objectName === objectName && item.visible)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(view.grid.contentItem)
        return found
    }
    // The rows once the pass's changes have been taken in (the view rebuilds them once in
    // the next pass of the event loop).
    function rows() {
        wait(0)
        const model = view.proxy.proxyModel
        const list = []
        for (let i = 0; i < model.size; ++i) {
            const products = model.get(i).products
            const names = []
            for (let j = 0; j < products.length; ++j)
                names.push(products[j].name)
            list.push(names)
        }
        return list
    }

    // The rows follow the width: five tiles of 175 fit into 1068, three into 600.
    function test_rowsFollowTheWidth() {
        view.width = 600 + 2 * Style.margin
        tryCompare(view.proxy, "itemsPerRow", 3)
        view.updateView()
        compare(rows(), [["Violins", "Violas", "Cellos"], ["Basses", "Harps"], ["Horns", "Trumpets", "Tubas"]])
    }

    // Rows per product line in the listed order; the list layout at once has two per row.
    function test_layouts() {
        compare(rows(), [["Violins", "Violas", "Cellos", "Basses", "Harps"], ["Horns", "Trumpets", "Tubas"]])
        waitForRendering(view)
        compare(items("productTile").length, 8)
        view.gridLayout = false
        compare(rows(), [["Violins", "Violas"], ["Cellos", "Basses"], ["Harps"], ["Horns", "Trumpets"], ["Tubas"]])
        waitForRendering(view)
        compare(items("productRow").length, 8)
        compare(items("productTile").length, 0)
    }

    // A tab change selects all drives again and re-evaluates the empty-tab text.
    function test_tabChange() {
        productModel.currentDriveFilter = "Data (/data)"
        view.statusFilterQML = 4
        compare(productModel.currentDriveFilter, "")
        compare(view.noProductsText, "You are up to date with your latest purchases.")
        compare(rows(), [])
        tryVerify(() => findChild(view, "noProductsLabel").visible)
        compare(findChild(view, "noProductsLabel").Accessible.name, "You are up to date with your latest purchases.")
        view.statusFilterQML = 3
        compare(view.noProductsText, "")
        compare(findChild(view, "driveFilter").visible, false)
        view.statusFilterQML = 1
        compare(findChild(view, "driveFilter").visible, true)
        compare(rows(), [["Horns", "Trumpets"]])
    }

    // The hidden toggle shows only in the not-installed tab, with the count; switched on it
    // lists the hidden product there.
    function test_hiddenProducts() {
        const toggle = findChild(view, "hiddenToggle")
        verify(!toggle.visible)
        view.statusFilterQML = 3
        verify(toggle.visible)
        waitForRendering(view)
        compare(toggle.text, "Show hidden products (1)")
        compare(rows(), [["Violins", "Violas", "Cellos", "Basses"], ["Tubas"]])
        mouseClick(toggle)
        compare(toggle.text, "Hide hidden products")
        compare(rows(), [["Violins", "Violas", "Cellos", "Basses", "Harps"], ["Tubas"]])
    }

    // Typing narrows the rows after the pause; the collapse button gives way to "Search Results:".
    function test_search() {
        const field = findChild(view, "productSearch")
        verify(findChild(view, "collapseButton").visible)
        field.forceActiveFocus()
        keyClick(Qt.Key_T)
        keyClick(Qt.Key_U)
        verify(!findChild(view, "collapseButton").visible)
        tryCompare(view.proxy.proxyModel, "size", 1)
        compare(rows(), [["Tubas"]])
        mouseClick(findChild(field, "searchClearButton"))
        compare(field.text, "")
        tryCompare(view.proxy.proxyModel, "size", 2)
    }

    // A section's header closes its rows; "Collapse Categories" closes all, then reads "Expand".
    function test_sections() {
        waitForRendering(view)
        const header = findAll(view.grid.contentItem, item => item.productLine === "Brass" && item.toggleRequested !== undefined)[0]
        mouseClick(header)
        compare(view.collapsedSections, { "Brass": true })
        waitForRendering(view)
        compare(items("productTile").map(tile => tile.product.name), ["Violins", "Violas", "Cellos", "Basses", "Harps"])
        const collapse = findChild(view, "collapseButton")
        compare(collapse.text, "Expand Categories")
        mouseClick(collapse)
        compare(view.collapsedSections, {})
        compare(collapse.text, "Collapse Categories")
        mouseClick(collapse)
        compare(view.collapsedSections, { "Strings": true, "Brass": true })
    }
    function findAll(item, match, found) {
        found = found || []
        if (match(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            findAll(item.children[i], match, found)
        return found
    }

    // Outside bulk mode: left click opens the page, right click the menu unless a task runs.
    function test_tileClicks() {
        waitForRendering(view)
        pages.clear()
        menus.clear()
        const tile = items("productTile")[0]
        mouseClick(tile, 40, 40, Qt.LeftButton)
        compare(pages.count, 1)
        compare(pages.signalArguments[0][0].name, "Violins")
        mouseClick(tile, 40, 40, Qt.RightButton)
        compare(menus.count, 1)
        tile.product.downloadStatus = 7
        mouseClick(tile, 40, 40, Qt.RightButton)
        compare(menus.count, 1)
        tile.product.downloadStatus = 0
    }
    SignalSpy { id: pages; target: view; signalName: "pageRequested" }
    SignalSpy { id: menus; target: view.grid; signalName: "menuRequested" }

    // Bulk mode: Shift over five tiles selects all five; Ctrl+click on a selected one
    // deselects its whole line; a plain click toggles.
    function test_bulkSelection() {
        mouseClick(findChild(view, "installMultipleButton"))
        verify(view.bulkModeActive)
        compare(downloadModel.bulkTask, 0)
        compare(called("connectBulkTaskPossible"), [["connectBulkTaskPossible", true]])
        compare(called("selectAllProducts"), [["selectAllProducts", false, 0]])
        verify(popups.current)
        compare(popups.current.message, "1. Make your selection.\n2. Check locations below.\n3. Start your operation.")
        popups.current.accept()
        tryCompare(popups, "current", null)
        verify(findChild(view, "returnButton").visible)
        waitForRendering(view)

        const strings = items("productTile").filter(tile => tile.product.productLine === "Strings")
        compare(strings.length, 5)
        strings.forEach(tile => tile.input.hoverWith(Qt.ShiftModifier))
        verify(strings.every(tile => tile.product.enabled === 2))
        verify(strings.every(tile => tile.Accessible.checked))
        compare(called("checkBulkTaskPossible").length, 5)

        strings[2].input.clickWith(Qt.LeftButton, Qt.ControlModifier, 1, 1)
        compare(called("selectProductLine"), [["selectProductLine", "Strings", false, 0]])
        verify(strings.every(tile => tile.product.enabled === 0))

        strings[0].input.clickWith(Qt.LeftButton, Qt.NoModifier, 1, 1)
        compare(strings[0].product.enabled, 2)
        strings[0].input.hoverWith(Qt.AltModifier)
        compare(strings[0].product.enabled, 0)

        mouseClick(findChild(view, "returnButton"))
        verify(!view.bulkModeActive)
        compare(called("connectBulkTaskPossible").pop(), ["connectBulkTaskPossible", false])
    }

    // While the catalogue loads, the spinner over the grid says so to assistive technology.
    function test_busySpinnerExposed() {
        productModel.modelLoading = true
        const spinners = findAll(view, item => item.running === true && item.Accessible.role === Accessible.ProgressBar)
        compare(spinners.length, 1)
        compare(spinners[0].Accessible.name, "Loading Products...")
        verify(!spinners[0].Accessible.ignored)
        productModel.modelLoading = false
        verify(spinners[0].Accessible.ignored)
    }

    function test_refreshAndSortKept() {
        mouseClick(findChild(view, "refreshButton"))
        compare(called("refreshModel").length, 1)
        view.sortProp = "shortName"
        view.sortOrder = true
        compare(rows()[0], ["Violins", "Violas", "Harps", "Cellos", "Basses"])
        view.sortProp = "sortID"
        view.sortOrder = false
    }

    // Entering bulk mode clears every selection: a line's box, read before that, follows.
    function test_lineBoxFollowsClearedSelection() {
        productModel.all().forEach(product => product.enabled = 2)
        mouseClick(findChild(view, "installMultipleButton"))
        popups.current.accept()
        tryCompare(popups, "current", null)
        waitForRendering(view)
        const boxes = findAll(view.grid.contentItem, item => item.objectName === "lineSelectionBox" && item.visible)
        verify(boxes.length > 0)
        verify(boxes.every(box => !box.checked))
        // One style of box: the style's icons.
        verify(boxes.every(box => String(box.indicator.source).indexOf("box_empty") >= 0))
    }

    function focusedTile() {
        const focused = Window.activeFocusItem
        return focused && focused.product !== undefined && focused.input !== undefined ? focused : null
    }
    function tabUntilTile() {
        for (let i = 0; i < 30 && !focusedTile(); ++i)
            keyClick(Qt.Key_Tab)
        return focusedTile()
    }

    // The keyboard: Tab reaches the grid and a tile shows the focus mark; the arrows move
    // between tiles and rows; Enter opens the page, Space too, the menu key the menu; Shift+Tab
    // leaves the grid, and Tab comes back to the same tile. In bulk mode Space selects.
    function test_keyboardReachesTiles_data() {
        return [ { tag: "grid", grid: true, down: "Trumpets" }, { tag: "list", grid: false, down: "Basses" } ]
    }
    function test_keyboardReachesTiles(data) {
        view.gridLayout = data.grid
        waitForRendering(view)
        pages.clear()
        menus.clear()
        findChild(view, "productSearch").forceActiveFocus()
        let tile = tabUntilTile()
        verify(tile)
        compare(tile.product.name, "Violins")
        verify(findAll(tile, item => item.border !== undefined && item.border.color === Style.focusColor && item.visible).length === 1)
        keyClick(Qt.Key_Right)
        compare(focusedTile().product.name, "Violas")
        keyClick(Qt.Key_Down)
        compare(focusedTile().product.name, data.down)
        keyClick(Qt.Key_Return)
        compare(pages.count, 1)
        compare(pages.signalArguments[0][0].name, data.down)
        keyClick(Qt.Key_Space)
        compare(pages.count, 2)
        keyClick(Qt.Key_Menu)
        compare(menus.count, 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => focusedTile() !== null)
        compare(focusedTile().product.name, data.down)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(!focusedTile())
        verify(Window.activeFocusItem !== view.grid)
        keyClick(Qt.Key_Tab)
        compare(focusedTile().product.name, data.down)

        mouseClick(findChild(view, "installMultipleButton"))
        popups.current.accept()
        tryCompare(popups, "current", null)
        tile = tabUntilTile()
        verify(tile)
        compare(tile.product.enabled, 0)
        keyClick(Qt.Key_Space)
        compare(tile.product.enabled, 2)
    }
}
