.pragma library
.import StatusCodes 1.0 as StatusCodes
.import ProductType 1.0 as ProductType
.import Orvane 1.0 as Orvane
// Decisions of the catalogue views and product pages, kept apart from the views so that
// tests can call them with tables. Products, components and sub-components come in as
// plain objects with the records' property names.

// The C++ enumerations of status codes and product types, under short names for the views.
var Status = StatusCodes.Status
var Type = ProductType.PType

// Grid and list geometry.
var TileWidth = 175
var TileHeight = 195
var ListRowHeight = 60
var SectionHeight = 50

function taskRunning(downloadStatus) {
    return downloadStatus !== undefined && downloadStatus !== Status.Null
}

function isSoftwareOrVks(productType) {
    return productType === Type.Software || productType === Type.XQJVKS
}

// Text of a product page's main button; the first match wins.
function mainButtonText(status, fullyInstalled, downloadStatus) {
    if (status === Status.Update)
        return qsTr("Update")
    if (status === Status.Installed && fullyInstalled)
        return qsTr("Installed")
    if (status === Status.Shop)
        return qsTr("Open Shop")
    switch (downloadStatus) {
    case Status.Downloading: return qsTr("Downloading...")
    case Status.Updating: return qsTr("Updating...")
    case Status.Moving: return qsTr("Moving...")
    case Status.Copying: return qsTr("Copying...")
    case Status.Uninstalling: return qsTr("Uninstalling...")
    case Status.Installing: return qsTr("Installing...")
    default: return qsTr("Install")
    }
}

// What the answer of the installability check does to an action button: enabled for an
// empty text; otherwise disabled, with the text as tooltip unless it is "-1".
function installCheckState(answer) {
    var text = answer === undefined || answer === null ? "-1" : String(answer)
    if (text.length === 0)
        return { enabled: true, tooltip: "" }
    return { enabled: false, tooltip: text === "-1" ? "" : text }
}

// The product context menu's entries, in menu order, each with its condition.
// p: { status, productType, debug, tab, isLosslessContent }.
var menuEntryOrder = ["update", "install", "download", "move", "copy", "reinstall", "locate", "uninstall",
                      "showArchive", "deletePreferences", "showInFileManager", "toggleHidden", "rollback",
                      "piCheck", "directLink", "copyProductId", "copyCompIds"]

function menuEntryVisible(entry, p) {
    var installedOrUpdate = p.status === Status.Installed || p.status === Status.Update
    var notInstalledOrNew = p.status === Status.NotInstalled || p.status === Status.New
    var software = p.productType === Type.Software
    switch (entry) {
    case "update": return p.status === Status.Update
    case "install": return notInstalledOrNew
    case "download": return software && p.status !== Status.Shop
    case "move":
    case "copy": return installedOrUpdate && !isSoftwareOrVks(p.productType)
    case "reinstall": return p.status === Status.Installed
    case "locate": return notInstalledOrNew && !isSoftwareOrVks(p.productType)
    case "uninstall": return installedOrUpdate
    case "showArchive": return software && p.status !== Status.Shop
    case "deletePreferences": return software
    case "showInFileManager": return !software && installedOrUpdate
    case "toggleHidden": return p.tab === Status.NotInstalled
    case "rollback": return p.debug === true && p.status === Status.Installed && p.productType === Type.KALibrary
                            && p.isLosslessContent === true
    case "piCheck": return p.debug === true && !isSoftwareOrVks(p.productType)
    case "directLink":
    case "copyProductId":
    case "copyCompIds": return p.debug === true
    default: return false
    }
}

function menuEntries(p) {
    return menuEntryOrder.filter(function(entry) { return menuEntryVisible(entry, p) })
}

function menuEntryText(entry, userHidden) {
    switch (entry) {
    case "update": return qsTr("Update")
    case "install": return qsTr("Install")
    case "download": return qsTr("Download")
    case "move": return qsTr("Move")
    case "copy": return qsTr("Copy")
    case "reinstall": return qsTr("Reinstall")
    case "locate": return qsTr("Locate")
    case "uninstall": return qsTr("Uninstall")
    case "showArchive": return qsTr("Show Archive")
    case "deletePreferences": return qsTr("Delete Preferences")
    case "showInFileManager": return qsTr("Show in file manager")
    case "toggleHidden": return userHidden ? qsTr("Unhide in view") : qsTr("Hide in view")
    case "rollback": return qsTr("Rollback")
    case "piCheck": return qsTr("PI Check")
    case "directLink": return qsTr("OA Direct Link")
    case "copyProductId": return qsTr("Copy Product ID")
    case "copyCompIds": return qsTr("Copy Comp IDs")
    default: return ""
    }
}

// The check flags (download-only, ignore-fully-installed) and the download-only flag of the
// install behind an entry of the menu.
function menuInstallFlags(entry) {
    if (entry === "download")
        return { downloadOnly: true, ignoreFullyInstalled: true }
    return { downloadOnly: false, ignoreFullyInstalled: false }
}

// The badge of a tile: "installed", "update", "shop" or "download".
function badgeKind(status, fullyInstalled) {
    if (status === Status.Installed && fullyInstalled)
        return "installed"
    if (status === Status.Update)
        return "update"
    if (status === Status.Shop)
        return "shop"
    return "download"
}

// The badge shows while hovered or while a task runs; it pulses while a task runs.
function badgeVisible(hovered, downloadStatus) {
    return hovered || taskRunning(downloadStatus)
}

// The "three dots" button of a tile: hidden for Shop products and in bulk mode, disabled
// while a task runs.
function menuButtonVisible(status, bulkMode) {
    return status !== Status.Shop && !bulkMode
}

// Tiles in bulk mode. A plain click toggles; Ctrl+click selects (or deselects) the whole
// product line; hovering with Shift selects, with Alt deselects.
// Returns { enabled: new value } or { line: true/false }.
function bulkClick(enabled, ctrl) {
    if (ctrl)
        return { line: enabled === 0 }
    return { enabled: enabled === 0 ? 2 : 0 }
}

// The selection written by hovering with a modifier, or -1 for none.
function bulkHover(shift, alt) {
    if (shift)
        return 2
    if (alt)
        return 0
    return -1
}

// Whether a tile's box shows checked: selection 1 or 2.
function bulkChecked(enabled) {
    return enabled === 1 || enabled === 2
}

// What a click on a tile does outside bulk mode: "menu" (right button, no task),
// "page" (left button) or "".
function tileClick(button, downloadStatus) {
    if (button === Qt.RightButton)
        return taskRunning(downloadStatus) ? "" : "menu"
    if (button === Qt.LeftButton)
        return "page"
    return ""
}

// The next selection of a product's or component's select button: 2 → 0, 1 → 2, 0 → 2.
function nextSelection(enabled) {
    return enabled === 2 ? 0 : 2
}

// The icon of a select button for a selection state.
function selectionIcon(enabled) {
    if (enabled === 2)
        return "qrc:/img/icons/box_checked"
    if (enabled === 1)
        return "qrc:/img/icons/box_partial"
    return "qrc:/img/icons/box_empty"
}

// Products per row: the grid fits 175-wide tiles into the width less 20; the list has two.
function itemsPerRow(gridLayout, width) {
    if (!gridLayout)
        return 2
    return Math.max(1, Math.floor((width - 20) / TileWidth))
}

// The drive box: in the Installed tab outside bulk mode, and in bulk mode for uninstall,
// move and copy.
function driveBoxVisible(tab, bulkMode, bulkTask) {
    if (bulkMode) {
        const bulk = Orvane.DownloadModel
        return bulkTask === bulk.BulkUninstall || bulkTask === bulk.BulkMove || bulkTask === bulk.BulkCopy
    }
    return tab === Status.Installed
}

// The drive box's entries: all drives first, then the drive labels.
function driveEntries(allDrivesText, drives) {
    return [allDrivesText].concat(drives || [])
}

// The hidden-products toggle: shown in the NotInstalled tab only.
function hiddenToggleVisible(tab) {
    return tab === Status.NotInstalled
}

function hiddenToggleText(on, hiddenCount, locale) {
    if (on)
        return qsTr("Hide hidden products")
    var count = locale ? Number(hiddenCount).toLocaleString(locale, "f", 0) : String(hiddenCount)
    return qsTr("Show hidden products") + " (" + count + ")"
}

// The right part of the second bar: "updateAll", "installMultiple", "moveMultiple" or
// "return" (bulk mode).
function actionBarMode(tab, bulkMode) {
    if (bulkMode)
        return "return"
    if (tab === Status.Update)
        return "updateAll"
    if (tab === Status.Installed)
        return "moveMultiple"
    return "installMultiple"
}

// The left part of the second bar: "search" while searching, else "expand" when a line is
// collapsed, else "collapse".
function sectionsControl(searchText, collapsedSections) {
    if (searchText && searchText.length > 0)
        return "search"
    for (var line in collapsedSections) {
        if (collapsedSections[line] === true)
            return "expand"
    }
    return "collapse"
}

// The collapsed map after "Collapse Categories" (every listed line) or "Expand Categories".
function collapseAll(lines, collapse) {
    var map = {}
    if (collapse) {
        for (var i = 0; i < lines.length; ++i)
            map[lines[i]] = true
    }
    return map
}

// The collapsed map with one line toggled.
function toggleSection(collapsedSections, line) {
    var map = {}
    for (var key in collapsedSections)
        map[key] = collapsedSections[key]
    map[line] = !(collapsedSections[line] === true)
    return map
}

// The text shown when the tab has no products, or "" when it has some.
// counters: { newCounter, updateCounter, instCounter, notInstCounter, all }.
function noProductsText(tab, counters) {
    switch (tab) {
    case Status.New:
        return counters.newCounter > 0 ? "" : qsTr("You are up to date with your latest purchases.")
    case Status.Update:
        return counters.updateCounter > 0 ? "" : qsTr("Congrats! All Orvane products are up-to-date!")
    case Status.Installed:
        return counters.instCounter > 0 ? ""
             : qsTr("There are no Orvane products installed on this computer yet. Why not start with one of our free instruments? Have a look at the 'Not Installed' tab or visit our web shop.")
    case Status.NotInstalled:
        return counters.notInstCounter > 0 ? ""
             : qsTr("All Orvane products were successfully installed. If you want to add components to already installed products, please add those under the 'Installed' view tab.")
    default:
        return counters.all > 0 ? "" : qsTr("Oops, something went wrong. Please log out and log in again.")
    }
}

// Sort entries of the products view and of the additional-downloads view.
function productSortEntries() {
    return [
        { text: qsTr("Default"), property: "sortID", descending: false },
        { text: qsTr("Name Asc."), property: "shortName", descending: false },
        { text: qsTr("Name Desc."), property: "shortName", descending: true },
        { text: qsTr("Size Asc."), property: "internalSizeInstalled", descending: false },
        { text: qsTr("Size Desc."), property: "internalSizeInstalled", descending: true }
    ]
}
function additionalsSortEntries() {
    return [
        { text: qsTr("Default"), property: "priority", descending: false },
        { text: qsTr("Name Asc."), property: "name", descending: false },
        { text: qsTr("Name Desc."), property: "name", descending: true },
        { text: qsTr("Date Asc."), property: "changeDate", descending: false },
        { text: qsTr("Date Desc."), property: "changeDate", descending: true }
    ]
}

// Which page shows a product: "software" for Software, else "library".
function pageKind(productType) {
    return productType === Type.Software ? "software" : "library"
}

// A product's tile title: "BETA:" and a line break before beta products' names.
function tileTitle(shortName, beta) {
    return beta ? "BETA:\n" + shortName : shortName
}
function listTitle(shortName, beta) {
    return beta ? shortName + " (BETA)" : shortName
}
// The version a list row shows.
function versionText(status, currentVersion, latestVersion) {
    var version = status === Status.Installed ? currentVersion : latestVersion
    return version ? "v " + version : ""
}

// Product pages.

function installedAndFull(p) {
    return p.status === Status.Installed && p.fullyInstalled === true
}

// "Product Location:" for installed products, else the page's own label.
function locationLabel(status, otherLabel) {
    return status === Status.Installed || status === Status.Update ? qsTr("Product Location:") : otherLabel
}

// The path a location line shows: the product's folder, else the fallback folder, else
// "Not set".
function locationText(location, fallbackPath) {
    if (location && location.length > 0)
        return location
    if (fallbackPath && fallbackPath.length > 0)
        return fallbackPath
    return qsTr("Not set")
}

// "Select all"/"Deselect all" of a library page: shown unless Shop or Update, fully
// installed or a task runs.
function selectAllVisible(p) {
    return p.status !== Status.Shop && p.status !== Status.Update && !p.fullyInstalled
           && !taskRunning(p.downloadStatus)
}

// A component is listed unless it is a download-only part ("DL") the account does not own
// of a ZO library, or, during an update, it is not itself being updated.
function componentVisible(component, product) {
    if (String(component.name).endsWith("DL") && !component.licenseStatus && product.productType === Type.ZOLibrary)
        return false
    if (product.status === Status.Update && component.status !== Status.Update)
        return false
    return true
}

// The component's own select button.
function componentSelectVisible(component, product, subComponentCount) {
    return product.status !== Status.Shop && product.status !== Status.Update && subComponentCount > 1
           && !component.fullyInstalled && !taskRunning(product.downloadStatus)
}

// The trash button of an installed component.
function componentUninstallVisible(component) {
    return component.status === Status.Installed && component.name !== "Stereo Mics"
}

// The sub-component list: while no task runs and the component is not being updated.
function subComponentsVisible(component, product) {
    return !taskRunning(product.downloadStatus) && component.status !== Status.Update
}

// Required sub-components are listed in debug mode only.
function subComponentVisible(sub, debug) {
    return !sub.required || debug === true
}

function subComponentEditable(sub, productStatus) {
    return !sub.installed && !sub.required && sub.owned && productStatus !== Status.Shop
           && productStatus !== Status.Update
}

function subComponentTooltip(sub) {
    if (sub.installed)
        return qsTr("Installed")
    if (!sub.owned)
        return qsTr("No active license")
    return qsTr("Not installed")
}

// The install button of a row of the software archive.
function archiveInstallText(productDownloadStatus, componentStatus) {
    if (productDownloadStatus === Status.Installing)
        return qsTr("Installing...")
    if (componentStatus === Status.Installed || componentStatus === Status.Update)
        return qsTr("Reinstall")
    return qsTr("Install")
}

// Additional downloads: the button of a row follows its download task.
// Returns { text, action: "stop" | "none" | "open" | "start", progress: bool }.
function additionalButton(running, hovered, finished) {
    if (running && hovered)
        return { text: qsTr("Cancel"), action: "stop", progress: true }
    if (running)
        return { text: qsTr("Downloading..."), action: "none", progress: true }
    if (finished)
        return { text: qsTr("Open Folder"), action: "open", progress: false }
    return { text: qsTr("Download"), action: "start", progress: false }
}

// The system requirements anchor of a shop page.
function requirementsLink(shopLink) {
    return shopLink + "#!System_Requirements"
}

// The shown entries of a page's facts ({ label, value, shown } each).
function shownFacts(entries) {
    return entries.filter(entry => entry.shown)
}

// The shown facts as the cells of a two-column grid: label, value, label, value, ...
function factCells(entries) {
    return shownFacts(entries).reduce((cells, entry) => cells.concat([
        { text: entry.label, strong: false }, { text: entry.value, strong: true }]), [])
}
