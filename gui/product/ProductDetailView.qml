import QtQuick
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The product page in place of the grid: the software page for Software products, the
// library page for all others. Showing a product selects all of it, fetches its changelog
// and points the install location at it. The back arrow, the mouse's back button or Escape
// closes it.
Item {
    id: detail
    objectName: "productDetailView"
    property ProductObject product: null
    property bool archiveShown: false
    property ProductActions actions: null
    property DownloadModel downloadModel: null
    property ProductModel productModel: null
    property Utils utils: null
    property CatalogueHost host: null
    property bool debugMode: false
    // The loader's item, a ProductPage (Qt 6.4 casts no loader item in a binding).
    readonly property var page: loader.item

    signal closeRequested()
    signal menuRequested(var product, Item anchor)

    // The keyboard focus to the page's main button.
    function focusPage() {
        const page = loader.item as ProductPage
        if (page && page.firstControl)
            page.firstControl.forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onEscapePressed: closeRequested()

    onProductChanged: {
        if (!product)
            return
        product.enabled = 2
        if (productModel)
            productModel.updateProductChangelog(product)
        if (downloadModel)
            downloadModel.updateCurrentInstallLocation(product)
    }

    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: detail.closeRequested()
    }

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: Style.margin
        active: detail.product !== null
        sourceComponent: detail.product && Logic.pageKind(detail.product.productType) === "software" ? software : library
    }

    Component {
        id: library
        LibraryPage {
            product: detail.product
            actions: detail.actions
            downloadModel: detail.downloadModel
            productModel: detail.productModel
            utils: detail.utils
            host: detail.host
            debugMode: detail.debugMode
            onBackRequested: detail.closeRequested()
            onMenuRequested: anchor => detail.menuRequested(detail.product, anchor)
        }
    }
    Component {
        id: software
        SoftwarePage {
            product: detail.product
            archiveShown: detail.archiveShown
            actions: detail.actions
            downloadModel: detail.downloadModel
            productModel: detail.productModel
            utils: detail.utils
            host: detail.host
            debugMode: detail.debugMode
            onBackRequested: detail.closeRequested()
            onMenuRequested: anchor => detail.menuRequested(detail.product, anchor)
        }
    }
}
