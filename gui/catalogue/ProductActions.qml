import QtQuick
import gui
import Orvane
import "CatalogueLogic.js" as Logic
import "../shell/ShellLogic.js" as ShellLogic

// What the catalogue's buttons and menus do with a product: the installability check and
// the installs of the download model, the shell's questions and dialogs, web links, the
// file manager and the debug actions. The views hold no rules of their own beyond the
// decision functions; they call these.
QtObject {
    id: actions
    property ProductModel productModel: null
    property DownloadModel downloadModel: null
    property Backend backend: null
    // The QML utility object ("utils").
    property Utils utils: null
    // The shell's message popups.
    property ShellPopups popups: null
    // The window's side: flashDownloads(), copyDialog(product), existingProductDialog(product),
    // chooseContentLocation(onChosen(url)) and alwaysChooseLocation.
    property CatalogueHost host: null
    // The products view's tab.
    property int tab: Logic.Status.Null
    // Opens an address outside the program; tests put a recorder in its place.
    // A JavaScript function: tests hand in one that records the address.
    property var openExternally: address => Qt.openUrlExternally(address)

    readonly property bool debugMode: backend !== null && backend !== undefined && backend.debugMode === true

    // A product page is wanted for a product, with the software archive shown or not.
    signal pageRequested(var product, bool showArchive)

    // The download model's answer: "" (go ahead), "-1" (not now, no message) or a refusal.
    function installCheck(product, downloadOnly, ignoreFullyInstalled) {
        if (!product)
            return "-1"
        const answer = downloadModel.checkProductInstallable(product, downloadOnly, ignoreFullyInstalled)
        return answer === undefined || answer === null ? "-1" : String(answer)
    }
    function install(product, downloadOnly) {
        if (product.productType === Logic.Type.Software)
            downloadModel.installLatestSoftware(product, downloadOnly)
        else
            downloadModel.installLibrary(product, downloadOnly)
    }
    function flashDownloads() {
        if (host)
            host.flashDownloads()
    }

    // The main button of a product page.
    function mainButtonClicked(product) {
        if (product.status === Logic.Status.Shop) {
            openWebLink(product.shopLink)
            return
        }
        if (product.productType !== Logic.Type.Software && host && host.alwaysChooseLocation
                && String(product.location).length === 0) {
            host.chooseContentLocation(path => actions.contentLocationChosen(product, path))
            return
        }
        flashDownloads()
        install(product, false)
    }
    // A content folder chosen before an install: it becomes the library location.
    function contentLocationChosen(product, path) {
        downloadModel.libraryLocation.pathUrl = path
        downloadModel.updateCurrentInstallLocation(product)
        if (installCheck(product, false, false) === "") {
            flashDownloads()
            install(product, false)
        } else if (popups) {
            popups.custom(qsTr("There's not enough space to install this product in the selected location."))
        }
    }

    // A row of the software archive: install, download for this system or for the other one.
    function installOther(product, component, downloadOnly, otherOS) {
        flashDownloads()
        downloadModel.installOtherSoftware(product, component, downloadOnly, otherOS)
    }

    // The trash button of an installed component asks first.
    function uninstallComponent(product, component) {
        return popups.show({
            message: popups.closeSoftwareText,
            acceptText: qsTr("Uninstall"),
            onAccepted: () => actions.downloadModel.uninstallComp(product, component)
        })
    }

    // Bulk mode: a click on a tile toggles its product, with Ctrl its whole product line.
    function bulkTileClicked(product, ctrl, bulkTask) {
        const result = Logic.bulkClick(product.enabled, ctrl)
        if (result.line !== undefined)
            productModel.selectProductLine(product.productLine, result.line, bulkTask)
        else
            product.enabled = result.enabled
        downloadModel.checkBulkTaskPossible()
    }
    // Bulk mode: hovering with Shift selects the tile's product, with Alt deselects it.
    function bulkTileHovered(product, value) {
        product.enabled = value
        downloadModel.checkBulkTaskPossible()
    }

    // The menu's entries for a product, in order.
    function menuEntries(product) {
        return Logic.menuEntries({ status: product.status, productType: product.productType, debug: debugMode,
                                   tab: tab, isLosslessContent: product.isLosslessContent })
    }

    // An entry of the product context menu.
    function menuTriggered(entry, product) {
        switch (entry) {
        case "update":
        case "install":
        case "download": {
            const flags = Logic.menuInstallFlags(entry)
            if (installCheck(product, flags.downloadOnly, flags.ignoreFullyInstalled) === "") {
                flashDownloads()
                install(product, flags.downloadOnly)
            } else {
                pageRequested(product, false)
            }
            break
        }
        case "move": popups.moveProduct(product); break
        case "copy": host.copyDialog(product); break
        case "reinstall": popups.reinstall(product); break
        case "locate": host.existingProductDialog(product); break
        case "uninstall": popups.uninstallProduct(product); break
        case "showArchive": pageRequested(product, true); break
        case "deletePreferences": popups.deletePreferences(product); break
        case "showInFileManager": showInFileManager(product.location); break
        case "toggleHidden":
            product.userHiddenInView = !product.userHiddenInView
            productModel.updateProductCounters()
            break
        case "rollback": popups.rollback(product); break
        case "piCheck": downloadModel.packageInfoCheck(product); break
        case "directLink": productModel.createProductLink(product); break
        case "copyProductId": productModel.copyProductID(product); break
        case "copyCompIds": productModel.copyCompIDs(product); break
        }
    }

    // Opens a web address in the browser; other addresses are refused.
    function openWebLink(link) {
        if (!ShellLogic.isWebLink(link))
            return false
        openExternally(link)
        return true
    }
    // Opens a product's folder in the file manager when it is an existing folder.
    function showInFileManager(location) {
        const address = utils ? utils.existingFolderUrl(String(location)) : ""
        if (String(address).length === 0) {
            if (popups)
                popups.custom(qsTr("The folder \"%1\" does not exist.").arg(location))
            return false
        }
        openExternally(address)
        return true
    }
}
