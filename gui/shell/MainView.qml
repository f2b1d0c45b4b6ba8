import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "ShellLogic.js" as Logic
import "../controls/ControlKeys.js" as ControlKeys

// The catalogue's window content: sidebar, pages and task strip; files dropped anywhere on
// it are opened.
Item {
    id: view
    property Backend backend: null
    property APIXQJ api: null
    property ProductModel productModel: null
    property DownloadModel downloadModel: null
    property AdditionalsModel additionalsModel: null
    property DoricoModel doricoModel: null
    property Utils checks: null
    // The shell's message popups and the window's dialogs for the catalogue's actions.
    property ShellPopups popups: null
    property CatalogueHost host: null
    property bool firstLogin: false
    readonly property bool bulkMode: products.bulkModeActive
    property bool doricoInstalled: false
    readonly property alias productsView: products
    readonly property alias detailView: detail
    readonly property alias productActions: productActions
    readonly property alias sideBarWidth: sideBar.widestButton
    readonly property alias taskViewShown: strip.fullViewVisible

    signal menuRequested(Item anchor)
    signal doricoRequested()

    function selectFilter(filter) { sideBar.selectFilter(filter) }
    function showAdditionals(name) {
        strip.fullViewVisible = false
        sideBar.selectAdditionals()
        if (additionalsLoader.item)
            additionalsLoader.item.searchFilter = name
    }
    // Whether the keyboard focus lies in an item or below it.
    // The page of a product in place of the grid; a page opened from the keyboard gets the
    // focus, and gives it back to the grid when it closes.
    function openProduct(product, showArchive) {
        const fromGrid = ControlKeys.within(Window.activeFocusItem, products.grid)
        strip.fullViewVisible = false
        pages.currentIndex = 0
        detail.archiveShown = showArchive === true
        detail.product = product
        if (fromGrid)
            detail.focusPage()
    }
    function closeProduct() {
        const fromPage = ControlKeys.within(Window.activeFocusItem, detail)
        detail.product = null
        if (fromPage)
            products.grid.forceActiveFocus(Qt.TabFocusReason)
    }
    function openGuidList() {
        return openPopup(guidListComponent.createObject(view))
    }
    function openBramwickMode() {
        return openPopup(bramwickComponent.createObject(view))
    }
    function openPopup(popup) {
        popup.open()
        return popup
    }
    function showDorico() { pages.currentIndex = 2 }
    // The model asks for the last preset to be chosen again.
    function selectDoricoPreset(index) {
        const page = doricoLoader.item as DoricoWizardView
        if (page)
            page.doricoPresetCB.currentIndex = index
    }
    function setTaskView(shown) { strip.fullViewVisible = shown }
    // The parts of the view the tour explains, by name.
    function guideTarget(name) {
        switch (name) {
        case "menu": return sideBar.menuButton
        case "filters": return sideBar.filterButton
        case "pages": return sideBar.pagesButton
        case "bulk": return products.bulkButton()
        case "search": return products.searchField
        case "progress": return strip.toggleButton
        case "taskList": return strip.list
        case "grid": return products.grid
        }
        return null
    }
    function flashDetails() { strip.flashDetails() }
    function updateProductView() { products.updateView() }

    ProductActions {
        id: productActions
        productModel: view.productModel
        downloadModel: view.downloadModel
        backend: view.backend
        utils: view.checks
        popups: view.popups
        host: view.host
        tab: products.statusFilterQML
        onPageRequested: (product, showArchive) => view.openProduct(product, showArchive)
    }
    // The filter chosen when the view appears.
    function chooseInitialFilter() {
        if (!productModel)
            return
        selectFilter(Logic.initialFilter(firstLogin, productModel.newCounter, productModel.updateCounter,
                                         productModel.notInstCounter))
    }

    onVisibleChanged: if (visible) chooseInitialFilter()
    Component.onCompleted: if (visible) chooseInitialFilter()

    DropArea {
        anchors.fill: parent
        onDropped: drop => {
            if (drop.hasUrls && view.backend)
                view.backend.openFile(drop.urls)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SideBar {
            id: sideBar
            Layout.fillHeight: true
            productModel: view.productModel
            additionalsModel: view.additionalsModel
            doricoModel: view.doricoModel
            userName: view.api ? view.api.userName : ""
            bulkMode: view.bulkMode
            debugMode: view.backend ? view.backend.debugMode === true : false
            doricoInstalled: view.doricoInstalled
            onMenuRequested: anchor => view.menuRequested(anchor)
            onFilterChosen: filter => {
                strip.fullViewVisible = false
                view.closeProduct()
                products.statusFilterQML = Logic.statusForFilter(filter)
                if (filter === "updates")
                    products.expandAll()
                pages.currentIndex = 0
            }
            onAdditionalsChosen: {
                pages.currentIndex = 1
                if (view.additionalsModel)
                    view.additionalsModel.createModel()
            }
            onDoricoChosen: view.doricoRequested()
            onGuidListChosen: view.openGuidList()
            onBramwickModeChosen: view.openBramwickMode()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            StackLayout {
                id: pages
                anchors.fill: parent
                anchors.bottomMargin: view.bulkMode ? Style.bulkTaskStripHeight : Style.taskStripHeight
                Item {
                    ProductsView {
                        id: products
                        anchors.fill: parent
                        visible: detail.product === null
                        productModel: view.productModel
                        downloadModel: view.downloadModel
                        api: view.api
                        popups: view.popups
                        actions: productActions
                        menuParent: view
                        onPageRequested: (product, showArchive) => view.openProduct(product, showArchive)
                    }
                    ProductDetailView {
                        id: detail
                        anchors.fill: parent
                        visible: product !== null
                        actions: productActions
                        downloadModel: view.downloadModel
                        productModel: view.productModel
                        utils: view.checks
                        host: view.host
                        debugMode: productActions.debugMode
                        onCloseRequested: view.closeProduct()
                        onMenuRequested: (product, anchor) => products.openMenu(product, anchor, 0, anchor.height)
                    }
                }
                Loader {
                    id: additionalsLoader
                    active: pages.currentIndex === 1
                    sourceComponent: AdditionalsView {
                        additionalsModel: view.additionalsModel
                        api: view.api
                        actions: productActions
                    }
                }
                Loader {
                    id: doricoLoader
                    active: pages.currentIndex === 2
                    sourceComponent: DoricoWizardView {
                        doricoModel: view.doricoModel
                        popups: view.popups
                    }
                }
            }

            DownloadView {
                id: strip
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !view.bulkMode
                height: fullViewVisible ? parent.height : Style.taskStripHeight
                downloadModel: view.downloadModel
                utils: view.checks
            }
            Loader {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Style.bulkTaskStripHeight
                active: view.bulkMode
                sourceComponent: BulkTaskView {
                    downloadModel: view.downloadModel
                    checks: view.checks
                    onLeaveBulkMode: products.leaveBulkMode()
                    onOpenDownloads: view.setTaskView(true)
                }
            }
        }
    }

    Component {
        id: guidListComponent
        GuidListPopup {
            productModel: view.productModel
            backend: view.backend
            onClosed: destroy()
        }
    }
    Component {
        id: bramwickComponent
        BramwickModeView {
            productModel: view.productModel
            actions: productActions
            onDownloadsStarted: view.setTaskView(true)
            onClosed: destroy()
        }
    }
}
