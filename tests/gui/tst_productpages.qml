import QtQuick
import QtQuick.Controls
import QtTest
import gui
import CatalogueRecords 1.0
import OrvaneTestDoubles 1.0

// The product pages and the product context menu with real product records and a stand-in
// for the download model whose installability check answers "", "-1" or a refusal.
TestCase {
    id: test
    name: "ProductPages"
    when: windowShown
    visible: true
    width: 1100
    height: 900

    property var calls: []
    property string answer: ""
    property var opened: []
    property var chosen: null
    function record(what) { calls.push(what) }
    function called(name) { return calls.filter(call => call[0] === name) }

    component Location: StorageObjectDouble {
        property string pathString
        property string freeSpaceString: "12 GB"
        property url pathUrl
    }
    DownloadModelDouble {
        id: downloadModel
        property Location downloadLocation: Location { pathString: "/data/downloads" }
        property Location libraryLocation: Location { pathString: "/data/content" }
        property Location applicationLocation: Location { pathString: "/opt/apps" }
        property Location currentInstallLocation: Location { pathString: "/data/content" }
        function checkProductInstallable(product, downloadOnly, ignoreFullyInstalled) {
            test.record(["checkProductInstallable", downloadOnly, ignoreFullyInstalled])
            return test.answer
        }
        function installLibrary(product, downloadOnly) { test.record(["installLibrary", product.name, downloadOnly]) }
        function installLatestSoftware(product, downloadOnly) { test.record(["installLatestSoftware", product.name, downloadOnly]) }
        function installOtherSoftware(product, comp, downloadOnly, otherOS) {
            test.record(["installOtherSoftware", comp.name, downloadOnly, otherOS])
        }
        function uninstallComp(product, comp) { test.record(["uninstallComp", comp.name]) }
        function updateCurrentInstallLocation(product) { test.record(["updateCurrentInstallLocation", product.name]) }
        function packageInfoCheck(product) { test.record(["packageInfoCheck", product.name]) }
    }
    ProductModelDouble {
        id: productModel
        function updateProductChangelog(product) { test.record(["updateProductChangelog", product.name]) }
        function updateCompChangelog(product, comp) { test.record(["updateCompChangelog", comp.name]) }
        function updateProductCounters() { test.record(["updateProductCounters"]) }
        function createProductLink(product) { test.record(["createProductLink"]) }
        function copyProductID(product) { test.record(["copyProductID"]) }
        function copyCompIDs(product) { test.record(["copyCompIDs"]) }
        function deleteProductPreferences(product) { test.record(["deleteProductPreferences"]) }
    }
    CatalogueHost {
        id: host
        alwaysChooseLocation: false
        function flashDownloads() { test.record(["flashDownloads"]) }
        function copyDialog(product) { test.record(["copyDialog"]) }
        function existingProductDialog(product) { test.record(["existingProductDialog"]) }
        function chooseLocation(header, onChosen) { test.record(["chooseLocation", header]); test.chosen = onChosen }
        function chooseContentLocation(onChosen) { chooseLocation("content", onChosen) }
    }
    UtilsDouble {
        id: utils
        folders: ["/data/content/Strings"]
    }
    BackendDouble {
        id: backend
        property bool debugMode: false
    }
    ShellPopups {
        id: popups
        flags: PopupFlags {}
        productModel: productModel
        downloadModel: downloadModel
    }
    ProductActions {
        id: productActions
        productModel: productModel
        downloadModel: downloadModel
        backend: backend
        utils: utils
        popups: popups
        host: host
        openExternally: address => test.opened.push(String(address))
    }
    ProductDetailView {
        id: detail
        anchors.fill: parent
        actions: productActions
        downloadModel: downloadModel
        productModel: productModel
        utils: utils
        host: host
    }

    Component { id: productComponent; ProductObject {} }
    Component { id: componentComponent; ComponentObject {} }
    Component { id: subComponentComponent; SubComponentObject {} }

    // A product with components, each { name, owned, status, subs: [{ name, owned, installed, required }] }.
    function makeProduct(properties, components) {
        const product = createTemporaryObject(productComponent, test, properties)
        for (const spec of components) {
            const comp = componentComponent.createObject(null, { name: spec.name, licenseStatus: spec.owned !== false,
                                                                 status: spec.status || 3 })
            for (const subSpec of spec.subs || [{ name: "Standard" }]) {
                const sub = subComponentComponent.createObject(null, {
                    name: subSpec.name, owned: subSpec.owned !== false, installed: subSpec.installed === true,
                    required: subSpec.required === true })
                RecordHelper.setBytes(sub, 1024 * 1024 * 1024, 2 * 1024 * 1024 * 1024)
                comp.subComponents.add(sub)
                sub.enabledChanged.connect(product.updateSelectionSizes)
            }
            product.components.add(comp)
        }
        product.updateInstalledSelection()
        product.updateSelectionSizes()
        return product
    }
    function library(extra, components) {
        return makeProduct(Object.assign({ name: "Strings", shortName: "Strings", productType: 2, status: 3,
                                           shopLink: "https://shop.xqj.example/strings" }, extra || {}),
                           components || [{ name: "Core", subs: [{ name: "Close" }, { name: "Far" }] }])
    }
    function findAll(item, match, found) {
        found = found || []
        if (match(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            findAll(item.children[i], match, found)
        return found
    }
    function find(objectName) {
        return findAll(detail, item => item.objectName === objectName)[0]
    }
    function show(product) {
        detail.product = product
        waitForRendering(detail)
        waitForRendering(detail)
        return detail.page
    }

    function init() {
        calls = []
        opened = []
        answer = ""
        chosen = null
        host.alwaysChooseLocation = false
        backend.debugMode = false
    }
    // A popup left open, modal, would take the next test's clicks: it goes, fade and all.
    function cleanup() {
        detail.product = null
        if (popups.current)
            popups.current.close()
        tryCompare(popups, "current", null)
    }

    // Opening a page selects everything selectable, asks for the changelog and points the
    // install location at the product; the sizes show the full selection.
    function test_openingSelectsEverything() {
        const product = library()
        compare(product.enabled, 0)
        verify(show(product))
        compare(detail.page.objectName, "libraryPage")
        compare(product.enabled, 2)
        compare(product.selectionSizeInstalled, product.sizeInstalled)
        compare(called("updateProductChangelog").length, 1)
        compare(called("updateCurrentInstallLocation").length, 1)
    }

    // The main button asks the download model as soon as the page shows (so it never looks
    // disabled for no reason) and again when hovered: an empty answer enables it, "-1"
    // disables it silently, a refusal becomes its tooltip and its accessible description.
    function test_mainButtonAsksWhenShownAndHovered_data() {
        return [
            { tag: "installable", answer: "", enabled: true, tooltip: "" },
            { tag: "task running", answer: "-1", enabled: false, tooltip: "" },
            { tag: "refused", answer: "At least one component has to be selected.", enabled: false,
              tooltip: "At least one component has to be selected." }
        ]
    }
    function test_mainButtonAsksWhenShownAndHovered(data) {
        answer = data.answer
        show(library())
        const button = find("mainActionButton")
        compare(button.buttonEnabled, data.enabled)
        compare(called("checkProductInstallable")[0], ["checkProductInstallable", false, false])
        compare(button.refusal, data.tooltip)
        compare(button.Accessible.description, data.tooltip)
        // Assistive technology finds the button once.
        compare(findAll(button, item => item.Accessible.role === Accessible.Button && !item.Accessible.ignored).length, 1)
        answer = data.answer === "" ? "-1" : ""
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "buttonEnabled", !data.enabled)
        mouseMove(detail, 1, 1)
    }

    function test_mainButtonInstalls_data() {
        return [
            { tag: "library", type: 2, call: "installLibrary", page: "libraryPage" },
            { tag: "software", type: 0, call: "installLatestSoftware", page: "softwarePage" }
        ]
    }
    function test_mainButtonInstalls(data) {
        show(library({ productType: data.type }))
        compare(detail.page.objectName, data.page)
        const button = find("mainActionButton")
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(button, "buttonEnabled", true)
        mouseClick(button)
        compare(called(data.call), [[data.call, "Strings", false]])
        compare(called("flashDownloads").length, 1)
        verify(!button.buttonEnabled)
        mouseMove(detail, 1, 1)
    }

    // With "always choose location" a product without a folder asks for one first.
    function test_alwaysChooseLocation_data() {
        return [
            { tag: "room in the chosen folder", answer: "", installs: 1, popup: "" },
            { tag: "no room there", answer: "Not enough space for the installation. Please check your install location.",
              installs: 0, popup: "There's not enough space to install this product in the selected location." }
        ]
    }
    function test_alwaysChooseLocation(data) {
        host.alwaysChooseLocation = true
        show(library())
        productActions.mainButtonClicked(detail.product)
        compare(called("installLibrary").length, 0)
        compare(called("chooseLocation")[0], ["chooseLocation", "content"])
        answer = data.answer
        test.chosen("file:///mnt/samples")
        compare(String(downloadModel.libraryLocation.pathUrl), "file:///mnt/samples")
        compare(called("updateCurrentInstallLocation").length, 2)
        compare(called("installLibrary").length, data.installs)
        compare(popups.current ? popups.current.message : "", data.popup)
    }

    function test_shopButtonOpensOnlyWebLinks_data() {
        return [
            { tag: "web page", link: "https://shop.xqj.example/strings", opened: ["https://shop.xqj.example/strings"] },
            { tag: "local file", link: "file:///etc/passwd", opened: [] },
            { tag: "script", link: "javascript:alert(1)", opened: [] }
        ]
    }
    function test_shopButtonOpensOnlyWebLinks(data) {
        show(library({ status: 6, shopLink: data.link }))
        const button = find("mainActionButton")
        compare(button.text, "Open Shop")
        verify(button.buttonEnabled)
        mouseClick(button)
        compare(opened, data.opened)
        compare(called("checkProductInstallable").length, 0)
    }

    // Components: a download-only part of a ZO library is listed only when owned; during an
    // update only the components being updated, without selection controls.
    function test_componentsListed_data() {
        return [
            { tag: "DL part owned", type: 1, status: 3, comps: [{ name: "Core" }, { name: "Core DL", owned: true }],
              visible: ["Core", "Core DL"] },
            { tag: "DL part not owned", type: 1, status: 3, comps: [{ name: "Core" }, { name: "Core DL", owned: false }],
              visible: ["Core"] },
            { tag: "update", type: 2, status: 5, comps: [{ name: "Core", status: 5 }, { name: "Extras", status: 1 }],
              visible: ["Core"] }
        ]
    }
    function test_componentsListed(data) {
        show(library({ productType: data.type, status: data.status }, data.comps))
        const cards = findAll(detail.page, item => item.component !== undefined && item.subCount !== undefined)
        compare(cards.filter(card => card.visible).map(card => card.component.name), data.visible)
        const selectAll = find("selectAllButton")
        compare(selectAll.visible, data.status !== 5)
    }

    // "Select all" / "Deselect all": 2 → 0, 1 → 2, 0 → 2; a component that cannot be chosen
    // keeps the product partly selected.
    function test_selectAllCycles() {
        const full = library({}, [{ name: "Core", subs: [{ name: "A" }, { name: "B" }] }])
        show(full)
        const button = find("selectAllButton")
        compare(full.enabled, 2)
        compare(button.text, "Deselect all")
        const everything = full.selectionSizeDownload
        mouseClick(button)
        compare(full.enabled, 0)
        compare(button.text, "Select all")
        verify(full.selectionSizeDownload !== everything)
        mouseClick(button)
        compare(full.enabled, 2)
        compare(full.selectionSizeDownload, everything)

        const partial = library({ name: "Partial" }, [{ name: "Core", subs: [{ name: "A" }] },
                                                      { name: "Locked", subs: [{ name: "L", owned: false }] }])
        show(partial)
        compare(partial.enabled, 1)
        compare(find("selectAllButton").text, "Select all")
    }

    // The trash button of an installed component asks first; accepting removes it.
    function test_uninstallComponentAsks() {
        show(library({ status: 1 }, [{ name: "Core", status: 1, subs: [{ name: "A", installed: true }] },
                                     { name: "Stereo Mics", status: 1, subs: [{ name: "B", installed: true }] }]))
        const trash = findAll(detail.page, item => item.objectName === "uninstallComponentButton")
        compare(trash.filter(button => button.visible).length, 1)
        mouseClick(trash.filter(button => button.visible)[0])
        verify(popups.current)
        compare(called("uninstallComp").length, 0)
        popups.current.accept()
        compare(called("uninstallComp"), [["uninstallComp", "Core"]])
    }

    // The context menu of a product: its entries, its selection of the whole product, and the
    // file manager only for an existing folder.
    Component {
        id: menuComponent
        ContextMenu { actions: productActions }
    }
    function menuTexts(menu) {
        const texts = []
        for (let i = 0; i < menu.count; ++i)
            texts.push(menu.itemAt(i).text)
        return texts
    }
    function test_contextMenu_data() {
        return [
            { tag: "installed library", status: 1, type: 2, tab: 1, debug: false,
              texts: ["Move", "Copy", "Reinstall", "Uninstall", "Show in file manager"] },
            { tag: "library with an update", status: 5, type: 1, tab: 5, debug: false,
              texts: ["Update", "Move", "Copy", "Uninstall", "Show in file manager"] },
            { tag: "not installed tab", status: 3, type: 1, tab: 3, debug: false,
              texts: ["Install", "Locate", "Hide in view"] },
            { tag: "debug mode", status: 3, type: 0, tab: 0, debug: true,
              texts: ["Install", "Download", "Show Archive", "Delete Preferences", "OA Direct Link", "Copy Product ID",
                      "Copy Comp IDs"] }
        ]
    }
    function test_contextMenu(data) {
        backend.debugMode = data.debug
        productActions.tab = data.tab
        const product = library({ status: data.status, productType: data.type })
        const menu = createTemporaryObject(menuComponent, test, { product: product })
        menu.open()
        tryCompare(menu, "opened", true)
        compare(product.enabled, 2)
        compare(menuTexts(menu), data.texts)
        verify(menu.width >= menu.widestEntry + 20)
        menu.close()
        tryCompare(menu, "visible", false)
        productActions.tab = 0
    }

    function test_menuInstallFallsBackToThePage_data() {
        return [
            { tag: "installable", answer: "", installs: 1, pages: 0 },
            { tag: "refused", answer: "At least one component has to be selected.", installs: 0, pages: 1 }
        ]
    }
    function test_menuInstallFallsBackToThePage(data) {
        const product = library({ status: 3 })
        pageSpy.clear()
        answer = data.answer
        productActions.menuTriggered("install", product)
        compare(called("installLibrary").length, data.installs)
        compare(pageSpy.count, data.pages)
    }
    SignalSpy { id: pageSpy; target: productActions; signalName: "pageRequested" }
    SignalSpy { id: closeSpy; target: detail; signalName: "closeRequested" }

    function test_showInFileManager_data() {
        return [
            { tag: "existing folder", location: "/data/content/Strings", opened: ["file:///data/content/Strings"], popup: false },
            { tag: "missing folder", location: "/data/content/Gone", opened: [], popup: true },
            { tag: "no folder", location: "", opened: [], popup: true }
        ]
    }
    function test_showInFileManager(data) {
        const product = library({ status: 1, location: data.location })
        productActions.menuTriggered("showInFileManager", product)
        compare(opened, data.opened)
        compare(popups.current !== null, data.popup)
    }

    function test_hideInViewRecounts() {
        const product = library({ status: 3 })
        const before = product.userHiddenInView
        productActions.menuTriggered("toggleHidden", product)
        compare(product.userHiddenInView, !before)
        compare(called("updateProductCounters").length, 1)
        productActions.menuTriggered("toggleHidden", product)
        compare(product.userHiddenInView, before)
    }

    // The software page: archive rows install or download the chosen build; a download hides
    // the archive again.
    function test_softwareArchive() {
        const product = makeProduct({ name: "Synth", productType: 0, status: 1 },
                                    [{ name: "Synth 2.0", status: 1 }, { name: "Synth 1.0", status: 3 }])
        show(product)
        compare(detail.page.objectName, "softwarePage")
        mouseClick(find("archiveButton"))
        const archive = find("softwareArchive")
        verify(archive.visible)
        compare(find("archiveButton").text, "Hide Archive")
        const buttons = findAll(archive, item => item.buttonEnabled !== undefined && item.visible)
        compare(buttons.map(button => button.text), ["Reinstall", "Windows", "macOS", "Install", "Windows", "macOS"])
        mouseMove(buttons[5], buttons[5].width / 2, buttons[5].height / 2)
        compare(called("checkProductInstallable").pop(), ["checkProductInstallable", true, true])
        tryCompare(buttons[5], "buttonEnabled", true)
        mouseClick(buttons[5])
        compare(called("installOtherSoftware"), [["installOtherSoftware", "Synth 1.0", true, true]])
        compare(called("flashDownloads").length, 1)
        verify(!archive.visible)
        mouseMove(detail, 1, 1)
    }

    function test_backButtonCloses() {
        show(library())
        closeSpy.clear()
        mouseClick(find("pageBackButton"))
        compare(closeSpy.count, 1)
    }

    // Tab through a long page: every control the focus reaches is scrolled into view.
    function test_tabScrollsThePage() {
        const components = []
        for (let i = 0; i < 12; ++i)
            components.push({ name: "Part " + i, subs: [{ name: "Close" }, { name: "Far" }] })
        verify(show(library({}, components)))
        const flick = detail.page.contentItem
        verify(flick.contentHeight > flick.height)
        detail.focusPage()
        let last = null
        for (let i = 0; i < 60; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = Window.activeFocusItem
            if (!focused || focused === last)
                break
            last = focused
            const area = focused.mapToItem(flick, 0, 0, focused.width, focused.height)
            verify(area.y >= -1 && area.y + area.height <= flick.height + 1, "the focus went out of sight: " + focused)
        }
        verify(flick.contentY > 0)
    }
}
