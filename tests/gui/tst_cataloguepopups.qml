import QtQuick
import QtQuick.Controls
import QtTest
import gui
import CatalogueRecords 1.0
import OrvaneTestDoubles 1.0

// The debug popups over real product records: the GUID list (search, copying) and the bulk
// software download selection.
TestCase {
    id: test
    name: "CataloguePopups"
    when: windowShown
    visible: true
    width: 1100
    height: 800

    property var calls: []
    function record(what) { calls.push(what) }
    function called(name) { return calls.filter(call => call[0] === name) }

    ProductModelDouble {
        id: stubProducts
        property ObjectModel products: ObjectModel {}
        function selectAllBramwickMode(selected, win, mac) { test.record(["selectAllBramwickMode", selected, win, mac]) }
    }
    BackendDouble {
        id: stubBackend
        function copyTextToClipboard(text) { test.record(["copy", text]) }
    }
    DownloadModelDouble {
        id: stubDownloads
        function downloadBramwickMode() { test.record(["downloadBramwickMode"]) }
    }
    ProductActions {
        id: stubActions
        productModel: stubProducts
        downloadModel: stubDownloads
    }

    Component { id: productComponent; ProductObject {} }
    Component { id: componentComponent; ComponentObject {} }
    Component { id: guidComponent; GuidListPopup { productModel: stubProducts; backend: stubBackend } }
    Component { id: bramwickComponent; BramwickModeView { productModel: stubProducts; actions: stubActions } }

    function initTestCase() {
        const specs = [
            ["Violins", "1111aaaa", 2, "1.2.0", ["Core", "c-violins"]],
            ["Editor", "2222bbbb", 0, "5.1.0", ["Windows", "c-win"]],
            ["Cellos", "3333cccc", 2, "1.0.0", ["Core", "c-cellos"]],
            ["Mixer", "4444dddd", 0, "2.0.3", ["Windows", "c-mixer"]]
        ]
        for (const spec of specs) {
            const product = productComponent.createObject(null, {
                name: spec[0], productID: spec[1], productType: spec[2], latestVersion: spec[3] })
            product.components.add(componentComponent.createObject(null, { name: spec[4][0], compID: spec[4][1] }))
            stubProducts.products.add(product)
        }
    }
    function init() { calls = [] }

    function findAll(item, match, found) {
        found = found || []
        if (match(item))
            found.push(item)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            findAll(children[i], match, found)
        return found
    }
    function texts(popup) {
        return findAll(popup.contentItem, item => item.visible && item.text !== undefined
                                                   && item.Accessible.role === Accessible.Button && item.width > 0)
                .map(item => item.text)
    }
    function button(popup, text) {
        return findAll(popup.contentItem, item => item.visible && item.text === text && item.clicked !== undefined)[0]
    }
    function open(component) {
        const popup = createTemporaryObject(component, test)
        popup.open()
        tryCompare(popup, "opened", true)
        return popup
    }

    // Every product by name, with its id and its components; a search narrows the list, and a
    // click on a text copies it.
    function test_guidList() {
        const popup = open(guidComponent)
        tryVerify(() => texts(popup).indexOf("Mixer") >= 0)
        const all = texts(popup)
        for (const text of ["Cellos", "3333cccc", "Core", "c-cellos", "Violins", "1111aaaa"])
            verify(all.indexOf(text) >= 0, text)
        verify(all.indexOf("Cellos") < all.indexOf("Violins"), "sorted by name")

        const search = findAll(popup.contentItem, item => item.objectName === "productSearch"
                                                          || item.placeholderText === "Search by name...")[0]
        verify(search)
        search.text = "vio"
        tryVerify(() => texts(popup).indexOf("Cellos") < 0)
        compare(texts(popup).filter(text => text === "Violins").length, 1)

        const id = findAll(popup.contentItem, item => item.visible && item.text === "1111aaaa")[0]
        mouseClick(id)
        compare(called("copy"), [["copy", "1111aaaa"]])
        const compId = findAll(popup.contentItem, item => item.visible && item.text === "c-violins")[0]
        mouseClick(compId)
        compare(called("copy")[1], ["copy", "c-violins"])
    }

    // Only Software products, as name and version; the buttons choose per system and start
    // the downloads.
    function test_bramwickMode_data() {
        return [
            { tag: "clear", button: "Clear Selection", call: ["selectAllBramwickMode", false, true, true] },
            { tag: "windows", button: "Windows: Select All", call: ["selectAllBramwickMode", true, true, false] },
            { tag: "macos", button: "macOS: Select All", call: ["selectAllBramwickMode", true, false, true] }
        ]
    }
    function test_bramwickMode(data) {
        const popup = open(bramwickComponent)
        tryVerify(() => findAll(popup.contentItem, item => item.visible && item.text === "Editor - v5.1.0").length === 1)
        verify(findAll(popup.contentItem, item => item.visible && item.text === "Mixer - v2.0.3").length === 1)
        compare(findAll(popup.contentItem, item => item.visible && String(item.text).startsWith("Violins")).length, 0)

        mouseClick(button(popup, data.button))
        compare(calls, [data.call])
        verify(popup.opened)
    }
    function test_bramwickDownload() {
        const popup = open(bramwickComponent)
        let started = 0
        popup.downloadsStarted.connect(() => ++started)
        mouseClick(button(popup, "Download"))
        compare(called("downloadBramwickMode").length, 1)
        compare(started, 1)
        tryCompare(popup, "visible", false)
    }
}
