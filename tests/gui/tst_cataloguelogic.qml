import QtQuick
import QtTest
import "qrc:/gui/gui/catalogue/CatalogueLogic.js" as Logic

// The decisions of the catalogue views and product pages, with tables.
TestCase {
    name: "CatalogueLogic"

    readonly property var s: Logic.Status
    readonly property var t: Logic.Type

    function test_mainButtonText_data() {
        return [
            { tag: "update wins over a task", status: s.Update, full: true, task: s.Downloading, text: "Update" },
            { tag: "installed and complete", status: s.Installed, full: true, task: s.Null, text: "Installed" },
            { tag: "installed, partly", status: s.Installed, full: false, task: s.Null, text: "Install" },
            { tag: "shop", status: s.Shop, full: false, task: s.Null, text: "Open Shop" },
            { tag: "downloading", status: s.NotInstalled, full: false, task: s.Downloading, text: "Downloading..." },
            { tag: "updating", status: s.Installed, full: false, task: s.Updating, text: "Updating..." },
            { tag: "moving", status: s.Installed, full: false, task: s.Moving, text: "Moving..." },
            { tag: "copying", status: s.Installed, full: false, task: s.Copying, text: "Copying..." },
            { tag: "uninstalling", status: s.Installed, full: false, task: s.Uninstalling, text: "Uninstalling..." },
            { tag: "installing", status: s.New, full: false, task: s.Installing, text: "Installing..." },
            { tag: "complete product moving", status: s.Installed, full: true, task: s.Moving, text: "Installed" },
            { tag: "new", status: s.New, full: false, task: s.Null, text: "Install" }
        ]
    }
    function test_mainButtonText(data) {
        compare(Logic.mainButtonText(data.status, data.full, data.task), data.text)
    }

    function test_installCheckState_data() {
        return [
            { tag: "go ahead", answer: "", enabled: true, tooltip: "" },
            { tag: "not now", answer: "-1", enabled: false, tooltip: "" },
            { tag: "refused", answer: "At least one component has to be selected.", enabled: false,
              tooltip: "At least one component has to be selected." },
            { tag: "no answer", answer: undefined, enabled: false, tooltip: "" }
        ]
    }
    function test_installCheckState(data) {
        const state = Logic.installCheckState(data.answer)
        compare(state.enabled, data.enabled)
        compare(state.tooltip, data.tooltip)
    }

    // The menu's entries over status, type, debug mode and tab.
    function test_menuEntries_data() {
        const all = s.Null
        return [
            { tag: "installed library", status: s.Installed, type: t.ZOLibrary, debug: false, tab: s.Installed,
              entries: ["move", "copy", "reinstall", "uninstall", "showInFileManager"] },
            { tag: "library with an update", status: s.Update, type: t.KALibrary, debug: false, tab: s.Update,
              entries: ["update", "move", "copy", "uninstall", "showInFileManager"] },
            { tag: "new library in the not-installed tab", status: s.New, type: t.TALPack, debug: false, tab: s.NotInstalled,
              entries: ["install", "locate", "toggleHidden"] },
            { tag: "not installed VKS", status: s.NotInstalled, type: t.XQJVKS, debug: false, tab: all,
              entries: ["install"] },
            { tag: "installed VKS", status: s.Installed, type: t.XQJVKS, debug: false, tab: all,
              entries: ["reinstall", "uninstall", "showInFileManager"] },
            { tag: "installed software", status: s.Installed, type: t.Software, debug: false, tab: all,
              entries: ["download", "reinstall", "uninstall", "showArchive", "deletePreferences"] },
            { tag: "software in the shop", status: s.Shop, type: t.Software, debug: false, tab: all,
              entries: ["deletePreferences"] },
            { tag: "library in the shop", status: s.Shop, type: t.ZOLibrary, debug: false, tab: all, entries: [] },
            { tag: "debug, lossless Kalrion library", status: s.Installed, type: t.KALibrary, debug: true, lossless: true,
              tab: all, entries: ["move", "copy", "reinstall", "uninstall", "showInFileManager", "rollback", "piCheck",
                                  "directLink", "copyProductId", "copyCompIds"] },
            { tag: "debug, lossy Kalrion library", status: s.Installed, type: t.KALibrary, debug: true, lossless: false,
              tab: all, entries: ["move", "copy", "reinstall", "uninstall", "showInFileManager", "piCheck",
                                  "directLink", "copyProductId", "copyCompIds"] },
            { tag: "debug, software", status: s.NotInstalled, type: t.Software, debug: true, tab: s.NotInstalled,
              entries: ["install", "download", "showArchive", "deletePreferences", "toggleHidden", "directLink",
                        "copyProductId", "copyCompIds"] }
        ]
    }
    function test_menuEntries(data) {
        compare(Logic.menuEntries({ status: data.status, productType: data.type, debug: data.debug, tab: data.tab,
                                    isLosslessContent: data.lossless === true }), data.entries)
    }

    function test_menuTexts() {
        compare(Logic.menuEntryText("toggleHidden", false), "Hide in view")
        compare(Logic.menuEntryText("toggleHidden", true), "Unhide in view")
        for (const entry of Logic.menuEntryOrder)
            verify(Logic.menuEntryText(entry, false).length > 0, entry)
        compare(Logic.menuInstallFlags("download"), { downloadOnly: true, ignoreFullyInstalled: true })
        compare(Logic.menuInstallFlags("update"), { downloadOnly: false, ignoreFullyInstalled: false })
    }

    function test_badges_data() {
        return [
            { tag: "complete", status: s.Installed, full: true, kind: "installed" },
            { tag: "partly installed", status: s.Installed, full: false, kind: "download" },
            { tag: "update", status: s.Update, full: false, kind: "update" },
            { tag: "shop", status: s.Shop, full: false, kind: "shop" },
            { tag: "new", status: s.New, full: false, kind: "download" }
        ]
    }
    function test_badges(data) {
        compare(Logic.badgeKind(data.status, data.full), data.kind)
    }
    function test_badgeAndMenuButtonVisibility() {
        verify(!Logic.badgeVisible(false, s.Null))
        verify(Logic.badgeVisible(true, s.Null))
        verify(Logic.badgeVisible(false, s.Downloading))
        verify(Logic.menuButtonVisible(s.Installed, false))
        verify(!Logic.menuButtonVisible(s.Shop, false))
        verify(!Logic.menuButtonVisible(s.Installed, true))
    }

    // Bulk mode: clicks, Ctrl+clicks and modifier hovers; the select buttons of the pages.
    function test_bulkClicks_data() {
        return [
            { tag: "plain click on unselected", enabled: 0, ctrl: false, result: { enabled: 2 } },
            { tag: "plain click on partly selected", enabled: 1, ctrl: false, result: { enabled: 0 } },
            { tag: "plain click on selected", enabled: 2, ctrl: false, result: { enabled: 0 } },
            { tag: "ctrl on unselected selects the line", enabled: 0, ctrl: true, result: { line: true } },
            { tag: "ctrl on selected deselects the line", enabled: 2, ctrl: true, result: { line: false } },
            { tag: "ctrl on partly selected deselects the line", enabled: 1, ctrl: true, result: { line: false } }
        ]
    }
    function test_bulkClicks(data) {
        compare(Logic.bulkClick(data.enabled, data.ctrl), data.result)
    }
    function test_bulkHoverAndSelection() {
        compare(Logic.bulkHover(true, false), 2)
        compare(Logic.bulkHover(false, true), 0)
        compare(Logic.bulkHover(false, false), -1)
        compare([0, 1, 2].map(Logic.bulkChecked), [false, true, true])
        compare([0, 1, 2].map(Logic.nextSelection), [2, 2, 0])
        compare(Logic.tileClick(Qt.RightButton, s.Null), "menu")
        compare(Logic.tileClick(Qt.RightButton, s.Installing), "")
        compare(Logic.tileClick(Qt.LeftButton, s.Installing), "page")
    }

    function test_itemsPerRow_data() {
        return [
            { tag: "narrow window", grid: true, width: 200, items: 1 },
            { tag: "tiny window", grid: true, width: 10, items: 1 },
            { tag: "exactly two", grid: true, width: 370, items: 2 },
            { tag: "just short of two", grid: true, width: 369, items: 1 },
            { tag: "wide", grid: true, width: 1100, items: 6 },
            { tag: "list", grid: false, width: 1100, items: 2 }
        ]
    }
    function test_itemsPerRow(data) {
        compare(Logic.itemsPerRow(data.grid, data.width), data.items)
    }

    function test_bars_data() {
        return [
            { tag: "all", tab: s.Null, bulk: false, task: -1, drive: false, hidden: false, bar: "installMultiple" },
            { tag: "new", tab: s.New, bulk: false, task: -1, drive: false, hidden: false, bar: "installMultiple" },
            { tag: "not installed", tab: s.NotInstalled, bulk: false, task: -1, drive: false, hidden: true, bar: "installMultiple" },
            { tag: "updates", tab: s.Update, bulk: false, task: -1, drive: false, hidden: false, bar: "updateAll" },
            { tag: "installed", tab: s.Installed, bulk: false, task: -1, drive: true, hidden: false, bar: "moveMultiple" },
            { tag: "bulk install", tab: s.Installed, bulk: true, task: 0, drive: false, hidden: false, bar: "return" },
            { tag: "bulk uninstall", tab: s.Null, bulk: true, task: 2, drive: true, hidden: false, bar: "return" },
            { tag: "bulk move", tab: s.Null, bulk: true, task: 3, drive: true, hidden: false, bar: "return" },
            { tag: "bulk copy", tab: s.New, bulk: true, task: 4, drive: true, hidden: false, bar: "return" }
        ]
    }
    function test_bars(data) {
        compare(Logic.driveBoxVisible(data.tab, data.bulk, data.task), data.drive)
        compare(Logic.hiddenToggleVisible(data.tab), data.hidden)
        compare(Logic.actionBarMode(data.tab, data.bulk), data.bar)
    }

    function test_hiddenToggleText() {
        compare(Logic.hiddenToggleText(false, 1234, Qt.locale("de_DE")), "Show hidden products (1.234)")
        compare(Logic.hiddenToggleText(true, 3, Qt.locale("en_US")), "Hide hidden products")
    }

    function test_sections() {
        compare(Logic.sectionsControl("violin", {}), "search")
        compare(Logic.sectionsControl("", {}), "collapse")
        compare(Logic.sectionsControl("", { "Strings": false }), "collapse")
        compare(Logic.sectionsControl("", { "Strings": true }), "expand")
        compare(Logic.collapseAll(["A", "B"], true), { "A": true, "B": true })
        compare(Logic.collapseAll(["A", "B"], false), {})
        const before = { "A": true }
        compare(Logic.toggleSection(before, "A"), { "A": false })
        compare(Logic.toggleSection(before, "B"), { "A": true, "B": true })
        compare(before, { "A": true })
    }

    function test_noProductsText_data() {
        const none = { newCounter: 0, updateCounter: 0, instCounter: 0, notInstCounter: 0, all: 0 }
        const some = { newCounter: 1, updateCounter: 1, instCounter: 1, notInstCounter: 1, all: 4 }
        return [
            { tag: "new, none", tab: s.New, counters: none, text: "You are up to date with your latest purchases." },
            { tag: "updates, none", tab: s.Update, counters: none, text: "Congrats! All Orvane products are up-to-date!" },
            { tag: "not installed, none", tab: s.NotInstalled, counters: none,
              text: "All Orvane products were successfully installed. If you want to add components to already installed products, please add those under the 'Installed' view tab." },
            { tag: "all, none", tab: s.Null, counters: none, text: "Oops, something went wrong. Please log out and log in again." },
            { tag: "new, some", tab: s.New, counters: some, text: "" },
            { tag: "all, some", tab: s.Null, counters: some, text: "" },
            { tag: "installed, some", tab: s.Installed, counters: some, text: "" }
        ]
    }
    function test_noProductsText(data) {
        compare(Logic.noProductsText(data.tab, data.counters), data.text)
    }
    function test_installedTabTextPointsToFreeInstruments() {
        const text = Logic.noProductsText(s.Installed, { instCounter: 0 })
        verify(text.indexOf("no Orvane products installed") >= 0)
        verify(text.indexOf("free instruments") >= 0)
    }

    function test_tileTexts() {
        compare(Logic.tileTitle("Strings", true), "BETA:\nStrings")
        compare(Logic.tileTitle("Strings", false), "Strings")
        compare(Logic.listTitle("Strings", true), "Strings (BETA)")
        compare(Logic.versionText(s.Installed, "1.2", "1.3"), "v 1.2")
        compare(Logic.versionText(s.Update, "1.2", "1.3"), "v 1.3")
        compare(Logic.versionText(s.NotInstalled, "", ""), "")
        compare(Logic.pageKind(t.Software), "software")
        compare([t.ZOLibrary, t.KALibrary, t.TALPack, t.XQJVKS].map(Logic.pageKind),
                ["library", "library", "library", "library"])
    }

    function test_locations() {
        compare(Logic.locationLabel(s.Installed, "Content Location:"), "Product Location:")
        compare(Logic.locationLabel(s.Update, "Content Location:"), "Product Location:")
        compare(Logic.locationLabel(s.New, "Content Location:"), "Content Location:")
        compare(Logic.locationText("/lib/a", "/lib"), "/lib/a")
        compare(Logic.locationText("", "/lib"), "/lib")
        compare(Logic.locationText("", ""), "Not set")
        compare(Logic.requirementsLink("https://shop/x"), "https://shop/x#!System_Requirements")
    }

    // Components of a library page: download-only parts, updates, selection controls.
    function test_componentVisible_data() {
        return [
            { tag: "owned DL part of a ZO library", name: "Strings DL", owned: true, comp: s.NotInstalled,
              type: t.ZOLibrary, status: s.NotInstalled, visible: true },
            { tag: "DL part not owned, ZO library", name: "Strings DL", owned: false, comp: s.NotInstalled,
              type: t.ZOLibrary, status: s.NotInstalled, visible: false },
            { tag: "DL part not owned, Kalrion library", name: "Strings DL", owned: false, comp: s.NotInstalled,
              type: t.KALibrary, status: s.NotInstalled, visible: true },
            { tag: "component updated during an update", name: "Core", owned: true, comp: s.Update,
              type: t.KALibrary, status: s.Update, visible: true },
            { tag: "other component during an update", name: "Extras", owned: true, comp: s.Installed,
              type: t.KALibrary, status: s.Update, visible: false }
        ]
    }
    function test_componentVisible(data) {
        compare(Logic.componentVisible({ name: data.name, licenseStatus: data.owned, status: data.comp },
                                       { productType: data.type, status: data.status }), data.visible)
    }
    function test_selectionControls() {
        const product = { status: s.NotInstalled, fullyInstalled: false, downloadStatus: s.Null }
        verify(Logic.selectAllVisible(product))
        verify(!Logic.selectAllVisible(Object.assign({}, product, { status: s.Update })))
        verify(!Logic.selectAllVisible(Object.assign({}, product, { status: s.Shop })))
        verify(!Logic.selectAllVisible(Object.assign({}, product, { fullyInstalled: true })))
        verify(!Logic.selectAllVisible(Object.assign({}, product, { downloadStatus: s.Downloading })))
        const comp = { fullyInstalled: false, status: s.NotInstalled, name: "Core" }
        verify(Logic.componentSelectVisible(comp, product, 2))
        verify(!Logic.componentSelectVisible(comp, product, 1))
        verify(!Logic.componentSelectVisible(comp, Object.assign({}, product, { status: s.Update }), 2))
        verify(Logic.subComponentsVisible(comp, product))
        verify(!Logic.subComponentsVisible({ status: s.Update }, product))
        verify(!Logic.subComponentsVisible(comp, Object.assign({}, product, { downloadStatus: s.Installing })))
        verify(Logic.componentUninstallVisible({ status: s.Installed, name: "Core" }))
        verify(!Logic.componentUninstallVisible({ status: s.Installed, name: "Stereo Mics" }))
        verify(!Logic.componentUninstallVisible({ status: s.Update, name: "Core" }))
    }

    function test_subComponents_data() {
        return [
            { tag: "selectable", installed: false, required: false, owned: true, status: s.NotInstalled, editable: true, tip: "Not installed" },
            { tag: "installed", installed: true, required: false, owned: true, status: s.NotInstalled, editable: false, tip: "Installed" },
            { tag: "required", installed: false, required: true, owned: true, status: s.NotInstalled, editable: false, tip: "Not installed" },
            { tag: "not owned", installed: false, required: false, owned: false, status: s.NotInstalled, editable: false, tip: "No active license" },
            { tag: "shop", installed: false, required: false, owned: true, status: s.Shop, editable: false, tip: "Not installed" },
            { tag: "update", installed: false, required: false, owned: true, status: s.Update, editable: false, tip: "Not installed" }
        ]
    }
    function test_subComponents(data) {
        const sub = { installed: data.installed, required: data.required, owned: data.owned }
        compare(Logic.subComponentEditable(sub, data.status), data.editable)
        compare(Logic.subComponentTooltip(sub), data.tip)
        compare(Logic.subComponentVisible(sub, false), !data.required)
        verify(Logic.subComponentVisible(sub, true))
    }

    function test_archiveAndAdditionals() {
        compare(Logic.archiveInstallText(s.Installing, s.Installed), "Installing...")
        compare(Logic.archiveInstallText(s.Null, s.Installed), "Reinstall")
        compare(Logic.archiveInstallText(s.Null, s.Update), "Reinstall")
        compare(Logic.archiveInstallText(s.Null, s.NotInstalled), "Install")
        compare(Logic.additionalButton(true, true, false), { text: "Cancel", action: "stop", progress: true })
        compare(Logic.additionalButton(true, false, false), { text: "Downloading...", action: "none", progress: true })
        compare(Logic.additionalButton(false, true, true), { text: "Open Folder", action: "open", progress: false })
        compare(Logic.additionalButton(false, false, false), { text: "Download", action: "start", progress: false })
    }

    function test_sortEntries() {
        compare(Logic.productSortEntries().map(e => e.property + (e.descending ? "-" : "+")),
                ["sortID+", "shortName+", "shortName-", "internalSizeInstalled+", "internalSizeInstalled-"])
        compare(Logic.additionalsSortEntries().map(e => e.property + (e.descending ? "-" : "+")),
                ["priority+", "name+", "name-", "changeDate+", "changeDate-"])
    }
}
