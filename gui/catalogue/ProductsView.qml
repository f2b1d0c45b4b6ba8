import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.settings
import gui
import Orvane
import ProductProxyModel 1.0
import "CatalogueLogic.js" as Logic

// The program's main page: the catalogue in a grid or a list, per product line, with the
// tab of the sidebar, search, hidden products, drive filter, sort order and the bulk
// selection mode.
Item {
    id: view
    objectName: "productsView"
    property ProductModel productModel: null
    property DownloadModel downloadModel: null
    property APIXQJ api: null
    property ShellPopups popups: null
    property ProductActions actions: null
    // Where context menus are parented: an item that stays visible while a product page
    // stands in place of the grid.
    property Item menuParent: view

    // The view's state.
    readonly property string searchFilter: toolBar.searchText
    property int statusFilterQML: Logic.Status.Null
    // A JavaScript map: product line -> true while collapsed.
    property var collapsedSections: ({})
    property bool bulkModeActive: false
    property int bulkTask: DownloadModel.BulkInstall
    property string sortProp: "sortID"
    property bool sortOrder: false
    property bool showHidden: false
    property bool gridLayout: true
    property string noProductsText
    readonly property alias proxy: proxy
    readonly property alias grid: grid
    readonly property Item searchField: toolBar.searchField

    signal pageRequested(var product, bool showArchive)

    Settings {
        category: "View"
        property alias productViewSortProp: view.sortProp
        property alias productViewSortOrder: view.sortOrder
    }

    // The rows again and the empty-tab text (the product model asks for it after counting).
    function updateView() {
        proxy.scheduleUpdate()
        refreshNoProducts()
    }
    function refreshNoProducts() {
        const model = productModel
        noProductsText = model ? Logic.noProductsText(statusFilterQML, {
            newCounter: model.newCounter, updateCounter: model.updateCounter, instCounter: model.instCounter,
            notInstCounter: model.notInstCounter, all: model.products ? model.products.size : 0
        }) : ""
    }
    function expandAll() { collapsedSections = ({}) }
    // The button of the tab's bulk action (what the tour points at).
    function bulkButton() { return actionBar.bulkButton() }
    function focusSearch() { toolBar.focusSearch() }

    // A bulk task chosen in the second bar; the first one turns bulk mode on.
    function startBulkTask(task) {
        bulkTask = task
        if (downloadModel && "bulkTask" in downloadModel)
            downloadModel.bulkTask = task
        if (!bulkModeActive) {
            bulkModeActive = true
            if (popups)
                popups.bulkInstructions()
        }
        productModel.selectAllProducts(false, task)
    }
    function leaveBulkMode() {
        productModel.selectAllProducts(false, bulkTask)
        bulkModeActive = false
    }
    function openMenu(product, anchor, x, y) {
        return popUp(menuComponent.createObject(menuParent, { product: product, actions: view.actions }), anchor, x, y)
    }
    function popUp(menu, anchor, x, y) {
        menu.popup(anchor, x, y)
        return menu
    }

    onBulkModeActiveChanged: if (downloadModel) downloadModel.connectBulkTaskPossible(bulkModeActive)
    onStatusFilterQMLChanged: {
        grid.keepPosition = false
        toolBar.resetDrive()
        if (productModel)
            productModel.currentDriveFilter = ""
        refreshNoProducts()
    }
    onSearchFilterChanged: grid.keepPosition = false
    onSortPropChanged: grid.keepPosition = false
    onSortOrderChanged: grid.keepPosition = false
    // The rows at once in the new shape, not after the proxy's pause.
    onGridLayoutChanged: {
        grid.keepPosition = false
        // Setting the binding again takes the new count before the rebuild.
        proxy.itemsPerRow = Qt.binding(() => Logic.itemsPerRow(view.gridLayout, grid.width))
        proxy.updateModel()
    }
    Component.onCompleted: {
        if (downloadModel)
            downloadModel.connectBulkTaskPossible(bulkModeActive)
        refreshNoProducts()
    }

    // qmllint disable type
    ProductProxyModel {
        id: proxy
        searchText: view.searchFilter
        hiddenFilter: view.showHidden
        driveFilter: view.productModel ? view.productModel.currentDriveFilter : ""
        statusFilter: view.statusFilterQML
        bulkFilter: view.bulkModeActive ? view.bulkTask : -1
        sortProperty: view.sortProp
        descendingOrder: view.sortOrder
        sourceModel: view.productModel ? view.productModel.products : null
        productCategories: view.productModel ? view.productModel.productLineFilter : []
        itemsPerRow: Logic.itemsPerRow(view.gridLayout, grid.width)
        onSourceModelChanged: updateModel()
        // Nothing to show anew: the grid stays where it is, as after a rebuild that keeps it.
        onRowsKept: grid.keepPosition = true
    }
    // qmllint enable type

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        ProductsToolBar {
            id: toolBar
            Layout.fillWidth: true
            tab: view.statusFilterQML
            bulkMode: view.bulkModeActive
            bulkTask: view.bulkTask
            showHidden: view.showHidden
            hiddenCount: view.productModel ? view.productModel.hiddenCount : 0
            drives: view.productModel ? view.productModel.driveFilter : []
            gridLayout: view.gridLayout
            sortProperty: view.sortProp
            sortDescending: view.sortOrder
            loading: view.productModel !== null && view.productModel.modelLoading
            manualAvailable: view.api !== null && view.api.oaManualUrl.length > 0
            onShowHiddenToggled: on => view.showHidden = on
            onDriveChosen: drive => view.productModel.currentDriveFilter = drive
            onManualRequested: view.actions.openWebLink(view.api.oaManualUrl)
            onSortChosen: (property, descending) => {
                view.sortProp = property
                view.sortOrder = descending
            }
            onLayoutChosen: grid => view.gridLayout = grid
            onRefreshRequested: view.productModel.refreshModel()
        }

        ProductsActionBar {
            id: actionBar
            Layout.fillWidth: true
            tab: view.statusFilterQML
            bulkMode: view.bulkModeActive
            searchText: view.searchFilter
            collapsedSections: view.collapsedSections
            updateCounter: view.productModel ? view.productModel.updateCounter : 0
            notInstCounter: view.productModel ? view.productModel.notInstCounter : 0
            instCounter: view.productModel ? view.productModel.instCounter : 0
            onCollapseAllRequested: collapse => view.collapsedSections =
                                    Logic.collapseAll(view.productModel ? view.productModel.productLineFilter : [], collapse)
            onUpdateAllRequested: view.downloadModel.updateAllProducts()
            onBulkTaskRequested: task => view.startBulkTask(task)
            onBulkModeLeft: view.leaveBulkMode()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProductGrid {
                id: grid
                anchors.fill: parent
                model: proxy.proxyModel // qmllint disable type
                gridLayout: view.gridLayout
                itemsPerRow: proxy.itemsPerRow // qmllint disable type
                collapsedSections: view.collapsedSections
                bulkMode: view.bulkModeActive
                bulkTask: view.bulkTask
                productModel: view.productModel
                actions: view.actions
                onPageRequested: product => view.pageRequested(product, false)
                onMenuRequested: (product, anchor, x, y) => view.openMenu(product, anchor, x, y)
                onSectionToggled: line => view.collapsedSections = Logic.toggleSection(view.collapsedSections, line)
            }

            Label {
                objectName: "noProductsLabel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Style.margin, 560)
                visible: grid.count === 0 && text.length > 0 && !(view.productModel && view.productModel.modelLoading)
                text: view.searchFilter.trim().length > 0 ? qsTr("No products match your search.") : view.noProductsText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeLarge
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }

            Rectangle {
                anchors.fill: parent
                visible: view.productModel !== null && view.productModel.modelLoading
                color: Style.shadeColor
                radius: Style.cornerRadius
                MouseArea { anchors.fill: parent; hoverEnabled: true }
                CustomBusyIndicator {
                    anchors.centerIn: parent
                    implicitWidth: 48
                    implicitHeight: 48
                    running: parent.visible
                    Accessible.name: qsTr("Loading Products...")
                }
            }
        }
    }

    Component {
        id: menuComponent
        ContextMenu {
            onClosed: destroy()
        }
    }
}
