import QtQuick
import QtQuick.Controls
import QtTest
import gui
import Orvane
import OrvaneTestDoubles 1.0
import CatalogueRecords 1.0 as Records

// The shell's main views with the German translation installed (tst_germanviews): the
// texts appear in German and no text is cut or runs out of its control. Each view is also
// saved as a picture in the artefact folder for a look by eye.
TestCase {
    id: test
    name: "GermanViews"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Rectangle { anchors.fill: parent; color: Style.backgroundColor }
    ApiDouble {
        id: signIn
        property string loginStatus: "Login"
        property string userName: "Erika Mustermann"
        function getDiscoveryDoc() {}
        function login() {}
    }
    ProductModelDouble {
        id: catalogue
        property Records.ObjectModel products: Records.ObjectModel {}
        property var productLineFilter: ["Strings", "Brass"]
        property var driveFilter: []
        property string currentDriveFilter: ""
        property int newCounter: 0
        property int updateCounter: 1
        property int instCounter: 2
        property int notInstCounter: 3
        property int hiddenCount: 0
        property bool modelLoading: false
        property string ohdLocation: ""
        function selectAllProducts(selected, bulkTask) {}
        function selectProductLine(line, selected, bulkTask) {}
        function checkProductLineSelected(line, bulkTask) { return false }
        function refreshModel() {}
        function updateProductCounters() {}
    }
    DownloadModelDouble {
        id: tasks
        property int bulkTask: -1
        property int speedLimit: 0
        property StorageObject downloadLocation: StorageObjectDouble { property string pathUrl: "file:///home/erika/Downloads" }
        property StorageObject libraryLocation: StorageObjectDouble { property string pathUrl: "file:///home/erika/XQJ" }
        property string vst2Location: ""
        property bool vksAutoInstall: true
        property bool speedDisplayMbit: false
        function checkProductInstallable(product, downloadOnly, ignoreFullyInstalled) { return "" }
        function connectBulkTaskPossible(connected) {}
        function checkBulkTaskPossible() {}
    }
    PopupFlags {
        id: flags
        restoreDefDSA: false
        bulkInstructionsDSA: true
    }
    ShellPopups {
        id: shellPopups
        anchors.fill: parent
        flags: flags
        productModel: catalogue
        downloadModel: tasks
    }
    ProductActions {
        id: productActions
        productModel: catalogue
        downloadModel: tasks
        popups: shellPopups
    }

    Component { id: productComponent; Records.ProductObject {} }
    Component {
        id: loginComponent
        LoginView { anchors.fill: parent; api: signIn; productModel: catalogue }
    }
    Component {
        id: productsComponent
        ProductsView {
            anchors.fill: parent
            productModel: catalogue
            downloadModel: tasks
            popups: shellPopups
            actions: productActions
        }
    }
    Component {
        id: buttonsComponent
        ProductButtons { width: 400; actions: productActions }
    }
    Component {
        id: settingsComponent
        SettingsView { downloadModel: tasks; productModel: catalogue; version: "1.2.3" }
    }

    function initTestCase() {
        const specs = [["Violins", "Strings", 3], ["Violas", "Strings", 5], ["Horns", "Brass", 1], ["Tubas", "Brass", 3]]
        specs.forEach((spec, i) => {
            const product = productComponent.createObject(null, {
                name: spec[0], shortName: spec[0], productLine: spec[1], sortID: i, productType: 2 })
            product.fullyInstalled = spec[2] === 1
            product.status = spec[2]
            catalogue.products.add(product)
        })
    }
    function cleanup() {
        if (shellPopups.current)
            shellPopups.current.close()
        tryCompare(shellPopups, "current", null)
    }

    function visibleItems(item, found) {
        found = found || []
        if (!item.visible || item.opacity === 0)
            return found
        found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            visibleItems(item.children[i], found)
        return found
    }
    function texts(root) {
        return visibleItems(root).filter(item => item.text !== undefined && typeof item.text === "string")
                                 .map(item => item.text)
    }
    // Where a text is painted, in the coordinates of item.
    function paintedRange(text, item) {
        const offset = text.horizontalAlignment === Text.AlignRight ? text.width - text.contentWidth
                     : text.horizontalAlignment === Text.AlignHCenter ? (text.width - text.contentWidth) / 2 : 0
        const left = text.mapToItem(item, offset, 0).x
        return [left, left + text.contentWidth]
    }
    // Cut texts: elided ones, plain texts wider than their box, and texts that run out of
    // their button.
    function overflows(root) {
        const found = []
        const isText = item => item.truncated !== undefined && item.contentWidth !== undefined
        for (const item of visibleItems(root)) {
            if (isText(item) && item.truncated)
                found.push("cut: \"" + item.text + "\"")
            else if (isText(item) && item.wrapMode === Text.NoWrap && item.elide === Text.ElideNone
                     && item.width > 0 && item.contentWidth > item.width + 1)
                found.push("wider than its box (" + Math.ceil(item.contentWidth) + " > " + item.width + "): \"" + item.text + "\"")
            if (item.pressed === undefined || item.width <= 0)
                continue
            for (const text of visibleItems(item).filter(child => isText(child) && child.text.length > 0)) {
                const range = paintedRange(text, item)
                if (range[0] < -1 || range[1] > item.width + 1)
                    found.push("runs out of its button (" + Math.ceil(range[1] - range[0]) + " in " + item.width + "): \"" + text.text + "\"")
            }
        }
        return found
    }
    function expectFits(root) {
        const found = overflows(root)
        verify(found.length === 0, found.join("\n"))
    }
    function save(what) {
        if (artefactDir.length > 0)
            grabImage(test).save(artefactDir + "/german-" + what + ".png")
    }

    // Each state of the sign-in button in German and within its 250 px; the state is still
    // recognised, so only "Anmelden" and the retry after "Keine Verbindung..." can be clicked.
    function test_loginView_data() {
        return [
            { tag: "checking", status: "Checking services...", text: "Dienste werden geprüft...", active: false },
            { tag: "offline", status: "No connection...", text: "Keine Verbindung...", active: true },
            { tag: "waiting", status: "Waiting for authentication...", text: "Warten auf Anmeldung...", active: false },
            { tag: "login", status: "Login", text: "Anmelden", active: true },
            { tag: "loading", loading: true, text: "Lade Produkte...", active: false }
        ]
    }
    function test_loginView(data) {
        signIn.loginStatus = data.status || "Login"
        catalogue.modelLoading = data.loading === true
        const view = createTemporaryObject(loginComponent, test)
        const button = findChild(view, "loginButton")
        compare(button.text, data.text)
        compare(button.enabled, data.active)
        verify(texts(view).indexOf("Neu bei XQJ? Erstellen Sie ein Konto!") >= 0)
        waitForRendering(view)
        save("login-" + data.tag)
        expectFits(view)
        catalogue.modelLoading = false
    }

    // The catalogue in grid and list layout.
    function test_catalogue_data() {
        return [{ tag: "grid", grid: true }, { tag: "list", grid: false }]
    }
    function test_catalogue(data) {
        const view = createTemporaryObject(productsComponent, test)
        view.gridLayout = data.grid
        view.updateView()
        waitForRendering(view)
        compare(findChild(view, "productSearch").placeholderText, "Nach Name oder Typ suchen...")
        const shown = texts(view)
        verify(shown.indexOf("Kategorien zuklappen") >= 0, shown.join(" | "))
        verify(shown.indexOf("Mehrere Produkte installieren...") >= 0, shown.join(" | "))
        save("catalogue-" + data.tag)
        expectFits(view)
    }

    // The preferences, after the first sign-in and later.
    function test_settings_data() {
        return [{ tag: "first", firstLogin: true }, { tag: "later", firstLogin: false }]
    }
    function test_settings(data) {
        const view = createTemporaryObject(settingsComponent, test, { firstLogin: data.firstLogin })
        view.open()
        tryCompare(view, "opened", true)
        waitForRendering(test)
        const shown = texts(view.contentItem)
        verify(shown.indexOf(data.firstLogin ? "Bestätigen Sie Ihre Einstellungen" : "Einstellungen") >= 0, shown.join(" | "))
        verify(shown.indexOf("Speicherort für Downloads:") >= 0, shown.join(" | "))
        if (!data.firstLogin)
            verify(shown.indexOf("Standardeinstellungen wiederherstellen") >= 0, shown.join(" | "))
        save("settings-" + data.tag)
        expectFits(view.contentItem)
        view.close()
    }

    // The buttons of a library page in its 400 px column, for the longest main-button texts:
    // what does not fit goes on a further line, nothing runs out of the column.
    function test_productButtons_data() {
        return [
            { tag: "install", status: 3, downloadStatus: 3, text: "Installieren" },
            { tag: "downloading", status: 3, downloadStatus: 7, text: "Wird heruntergeladen..." },
            { tag: "uninstalling", status: 1, downloadStatus: 10, text: "Wird deinstalliert..." }
        ]
    }
    function test_productButtons(data) {
        const product = productComponent.createObject(test, {
            name: "Violins", productType: 2, shopLink: "https://shop.xqj.invalid/violins",
            manualLink: "https://shop.xqj.invalid/violins.pdf" })
        product.status = data.status
        product.downloadStatus = data.downloadStatus
        const buttons = createTemporaryObject(buttonsComponent, test, { product: product })
        waitForRendering(buttons)
        compare(buttons.mainButton.text, data.text)
        verify(texts(buttons).indexOf("Produktseite") >= 0, texts(buttons).join(" | "))
        for (let i = 0; i < buttons.children.length; ++i) {
            const item = buttons.children[i]
            const right = item.mapToItem(buttons, item.width, 0).x
            verify(!item.visible || right <= buttons.width + 1, item + " ends at " + right)
        }
        save("product-buttons-" + data.tag)
        expectFits(buttons)
        product.destroy()
    }

    // A question with both buttons and the box for not asking again.
    function test_messagePopup() {
        const popup = shellPopups.restoreDefaultsQuestion()
        tryCompare(popup, "opened", true)
        waitForRendering(test)
        compare(findChild(popup.contentItem, "acceptButton").text, "Zurücksetzen")
        compare(findChild(popup.contentItem, "declineButton").text, "Abbrechen")
        compare(popup.dontShowAgainText, "Nicht mehr nach Bestätigung fragen")
        verify(popup.message.startsWith("Dadurch werden alle Einstellungen von Orvane Raduziver"))
        save("message")
        expectFits(popup.contentItem)
    }
}
