import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Qt.labs.settings
import gui
import Orvane

// The program's only window: the login view until the catalogue is ready, then the main
// view; the shell's popups, dialogs, keys and the close check. The program's objects come
// from the context properties "backend", "utils" and "winVersionSTR".
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    // qmllint disable unqualified
    readonly property Backend backendObject: backend
    readonly property Utils utilsObject: utils
    readonly property string versionText: winVersionSTR
    // qmllint enable unqualified
    readonly property APIXQJ api: backendObject ? backendObject.apiXQJ : null
    readonly property ProductModel productModel: backendObject ? backendObject.productModel : null
    readonly property DownloadModel downloadModel: backendObject ? backendObject.downloadModel : null
    readonly property AdditionalsModel additionalsModel: backendObject ? backendObject.additionalsModel : null
    readonly property DoricoModel doricoModel: backendObject ? backendObject.doricoModel : null
    readonly property ElicenserLibModel elicenserLibModel: backendObject ? backendObject.elicenserLibModel : null
    readonly property bool doricoInstalled: doricoModel !== null && doricoModel.doricoInstalled === true

    // 0 login view, 1 main view.
    property int visibleView: 0
    // The main view is made in the background while the catalogue loads after a sign-in, so
    // that showing it costs little; it goes with the login view.
    property bool mainViewPrepared: false
    onVisibleViewChanged: if (visibleView === 0) mainViewPrepared = false
    property alias closeCheckIgnored: shell.closeCheckIgnored
    property alias logoutClicked: shell.logoutClicked
    property alias alwaysChooseLocation: flags.alwaysChooseLocation
    property int sideBarWidth: 0
    readonly property alias firstStartGuide: guideLoader
    readonly property alias popups: shellPopups
    // The loaders' items (MainView, FirstStartGuide): Qt 6.4 neither casts a loader's item in a
    // binding ("as" there breaks the compiled code) nor takes it uncast for a typed property.
    readonly property var mainView: mainLoader.item
    readonly property var guide: guideLoader.item

    // The bulk and special-selection views ask for the full task view.
    signal openDLView()
    // A product page queued a task.
    signal flashDownloadDetailsButton()

    width: 1280
    height: 720
    minimumWidth: 1280
    minimumHeight: 720
    visible: true
    title: "Orvane Raduziver " + versionText
    font.family: Style.fontFamily
    color: Style.backgroundColor

    // Moving between screens of different scaling must not be blocked by the minimum size.
    onXChanged: {
        minimumWidth = 0
        minimumHeight = 0
        restoreMinimum.restart()
    }
    Timer {
        id: restoreMinimum
        interval: 500
        onTriggered: {
            window.minimumWidth = 1280
            window.minimumHeight = 720
        }
    }

    onClosing: close => close.accepted = shell.closeRequested()
    onOpenDLView: if (window.mainView) window.mainView.setTaskView(true)
    onFlashDownloadDetailsButton: if (window.mainView) window.mainView.flashDetails()

    function putOnTop() {
        window.show()
        window.raise()
        window.requestActivate()
    }
    function openSettings() {
        return openPopup(settingsComponent.createObject(window))
    }
    // Opens a popup made on demand (it destroys itself once closed).
    function openPopup(popup) {
        popup.open()
        return popup
    }
    function openMoveDialog(product) {
        openPopup(movePathComponent.createObject(window, { product: product }))
    }
    function restorePopupDSA() { shell.resetPopupFlags() }
    // The first-start tour, made when first shown.
    function startGuide() {
        guideLoader.active = true
        window.guide.start()
    }

    PopupFlags {
        id: flags
        function sync() { flagSettings.sync() }
    }
    Settings {
        id: flagSettings
        property alias firstLogin: flags.firstLogin
        property alias alwaysChooseLocation: flags.alwaysChooseLocation
        property alias updateWasInstalled: flags.updateWasInstalled
        property alias gdprPopupDSA: flags.gdprPopupDSA
        property alias downRunningDSA: flags.downRunningDSA
        property alias bulkInstructionsDSA: flags.bulkInstructionsDSA
        property alias doricoInstructionsDSA: flags.doricoInstructionsDSA
        property alias doricoOldUninstallDSA: flags.doricoOldUninstallDSA
        property alias restoreDefDSA: flags.restoreDefDSA
        property alias resetDatabasePopupDSA: flags.resetDatabasePopupDSA
        property alias moveDSA: flags.moveDSA
        property alias deleteDSA: flags.deleteDSA
        property alias ohdConnectedDSA: flags.ohdConnectedDSA
    }
    Settings {
        category: "Window"
        property alias x: window.x
        property alias y: window.y
        property alias width: window.width
        property alias height: window.height
    }
    Settings {
        id: service
        category: "Service"
        property string registrationUrl: "https://www.xqj.example/account/register"
        property string troubleshootingUrl: "https://www.xqj.example/support/troubleshooting"
        property string supportEmail: "support@xqj.example"
    }

    ShellController {
        id: shell
        backend: window.backendObject
        api: window.api
        productModel: window.productModel
        downloadModel: window.downloadModel
        additionalsModel: window.additionalsModel
        doricoModel: window.doricoModel
        flags: flags
        popups: shellPopups
        onViewWanted: view => window.visibleView = view
        onEulaWanted: text => window.openPopup(eulaComponent.createObject(window, { text: text }))
        onGdprWanted: window.openPopup(gdprComponent.createObject(window))
        onGuideWanted: window.startGuide()
        onCloseWanted: window.close()
        onAlwaysChooseLocationReset: window.alwaysChooseLocation = false
        onGuideHideWanted: if (window.guide) window.guide.hide()
    }

    background: Rectangle {
        color: Style.backgroundColor
        Image {
            anchors.fill: parent
            source: "qrc:/img/background/background_main.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.1
            // Decoded beside the first frame, not before it.
            asynchronous: true
        }
    }

    // Letters typed anywhere outside text fields feed the hidden key sequences.
    Item {
        id: content
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            if (event.text.length === 1 && /[a-z]/i.test(event.text) && !(event.modifiers & Qt.ControlModifier))
                shell.letterTyped(event.text)
        }

        Loader {
            id: loginLoader
            anchors.fill: parent
            active: window.visibleView === 0
            sourceComponent: LoginView {
                api: window.api
                productModel: window.productModel
                registrationUrl: service.registrationUrl
                onCreated: window.putOnTop()
            }
        }
        Loader {
            id: mainLoader
            anchors.fill: parent
            active: window.visibleView === 1 || window.mainViewPrepared
            // Made a piece at a time while hidden; finished at once when it is to be shown.
            asynchronous: window.visibleView !== 1
            visible: window.visibleView === 1
            sourceComponent: MainView {
                backend: window.backendObject
                api: window.api
                productModel: window.productModel
                downloadModel: window.downloadModel
                additionalsModel: window.additionalsModel
                doricoModel: window.doricoModel
                checks: window.utilsObject
                popups: shellPopups
                host: catalogueHost
                firstLogin: flags.firstLogin
                doricoInstalled: window.doricoInstalled
                onMenuRequested: anchor => window.openMainMenu(anchor)
                onDoricoRequested: window.openDoricoWizard()
                Component.onCompleted: window.sideBarWidth = sideBarWidth
            }
        }
        Label {
            objectName: "versionLabel"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 4
            text: "v " + window.versionText
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.captionSize
        }
        Loader {
            id: guideLoader
            anchors.fill: parent
            active: false
            sourceComponent: FirstStartGuide {
                mainView: window.mainView
                onOpenTaskView: if (window.mainView) window.mainView.setTaskView(true)
                onCloseTaskView: if (window.mainView) window.mainView.setTaskView(false)
                onOpenSettings: window.openSettings()
            }
        }
    }

    function openDoricoWizard() {
        if (!doricoModel)
            return
        if (doricoModel.isOldDoricoInstalled()) {
            shellPopups.oldDoricoTemplates()
        } else {
            flags.doricoOldUninstallDSA = true
            shellPopups.doricoInstructions()
        }
        window.mainView.showDorico()
        doricoModel.createModel()
    }

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.openSettings()
    }
    // The archive holds the user's logs and settings: the shortcut asks as the menu entry does.
    Shortcut {
        sequence: "Ctrl+S"
        onActivated: shellPopups.supportFile()
    }

    Loader {
        id: mainMenuLoader
        active: false
        sourceComponent: mainMenuComponent
    }
    function openMainMenu(anchor) {
        mainMenuLoader.active = true
        mainMenuLoader.item.popup(anchor, 0, anchor.height)
    }
    Component {
        id: mainMenuComponent
        MainMenu {
        onInstallFromDrive: shellPopups.packageFolder()
        onStartTour: window.startGuide()
        onAddExistingLibraries: window.openFolderDialog(qsTr("Search Libraries"),
                                                        folder => window.productModel.addExistingLibs(folder))
        onDeleteElicenserLibraries: window.openFolderDialog(qsTr("Search eLicenser Libraries"), folder => {
            if (window.elicenserLibModel)
                window.elicenserLibModel.createModel(folder)
        })
        onPreferences: window.openSettings()
        onSupportFile: shellPopups.supportFile()
        onChangelog: shellPopups.programChangelog(null)
        onLogout: shell.logoutRequested()
        }
    }

    ShellPopups {
        id: shellPopups
        flags: flags
        api: window.api
        backend: window.backendObject
        productModel: window.productModel
        downloadModel: window.downloadModel
        doricoModel: window.doricoModel
        troubleshootingUrl: service.troubleshootingUrl
        supportEmail: service.supportEmail
        logout: () => shell.logout()
        closeWindow: () => shell.closeWithoutCheck()
        showLoginView: () => window.visibleView = 0
        openPackageFolderDialog: () => window.openFolderDialog(qsTr("Choose Folder"),
                                                               folder => window.backendObject.openFile([folder]))
        openMoveDialog: product => window.openMoveDialog(product)
        restoreDefaults: () => shell.restoreDefaults()
    }

    BusyPopup {
        id: busy
        onCancelRequested: {
            window.backendObject.cancelScanThread()
            window.elicenserLibModel.cancelScanThread()
            window.productModel.cancelScanThread()
        }
    }
    function openBusy(message) {
        busy.message = message
        busy.open()
    }

    // Folder dialogs, made when asked for: "Choose Folder", "Search Libraries",
    // "Search eLicenser Libraries", the copy dialog and the dialog that locates an existing
    // library folder; they open in the content location.
    Component {
        id: folderDialogComponent
        FolderChooser {
            signal chosen(url folder)
            checks: window.utilsObject
            startFolder: window.downloadModel ? window.downloadModel.libraryLocation.pathUrl : ""
            onAccepted: chosen(selectedFolder)
            onClosed: destroy()
        }
    }
    function openFolderDialog(title, onChosen, name) {
        const dialog = folderDialogComponent.createObject(window, { title: title, objectName: name || "folderDialog" })
        return openChosenDialog(dialog, onChosen)
    }
    function openChosenDialog(dialog, onChosen) {
        dialog.chosen.connect(onChosen)
        return openPopup(dialog)
    }
    function openPathPopup(popup, onChosen) {
        popup.pathChosen.connect(onChosen)
        return openPopup(popup)
    }
    // The library goes to the chosen folder as a copy.
    function copyDialog(product) {
        return openFolderDialog(qsTr("Where do you want to copy this library?"),
                                folder => window.downloadModel.copyLibrary(product, folder), "copyDialog")
    }
    // The chosen folder is searched for installed libraries.
    function existingProductDialog(product) {
        return openFolderDialog(qsTr("Locate Library"), folder => window.productModel.addExistingLibs(folder),
                                "existingProductDialog")
    }

    // What the catalogue's views ask of the window.
    CatalogueHost {
        id: catalogueHost
        alwaysChooseLocation: flags.alwaysChooseLocation
        function flashDownloads() { window.flashDownloadDetailsButton() }
        function openPathPopup(popup, onChosen) { return window.openPathPopup(popup, onChosen) }
        function copyDialog(product) { return window.copyDialog(product) }
        function existingProductDialog(product) { return window.existingProductDialog(product) }
        // startFolder: where "Browse" opens (by default the content location).
        function chooseLocation(header, onChosen, startFolder) {
            const properties = { title: header }
            if (startFolder !== undefined)
                properties.startFolder = startFolder
            window.openPathPopup(pathComponent.createObject(window, properties), onChosen)
        }
        function chooseContentLocation(onChosen) {
            chooseLocation(qsTr("Select new content location:"), onChosen)
        }
    }
    Component {
        id: pathComponent
        PathPopup {
            downloadModel: window.downloadModel
            checks: window.utilsObject
            onClosed: destroy()
        }
    }

    Component {
        id: movePathComponent
        PathPopup {
            property ProductObject product: null
            title: qsTr("Select new location for library:")
            downloadModel: window.downloadModel
            checks: window.utilsObject
            onPathChosen: path => window.downloadModel.moveLibrary(product, path)
            onClosed: destroy()
        }
    }
    Component {
        id: eulaComponent
        EulaPopup {
            onAccepted: shell.eulaAccepted()
            onDeclined: shell.eulaDeclined()
            onClosed: destroy()
        }
    }
    Component {
        id: gdprComponent
        GdprPopup {
            onAnswered: agreed => shell.gdprAnswered(agreed)
            onClosed: destroy()
        }
    }
    Component {
        id: updateComponent
        UpdatePopup {
            progressObject: window.api ? window.api.clientUpdateProgress : null
            onClosed: destroy()
        }
    }
    property T.Popup updatePopup: null
    property T.Popup offlinePopup: null
    Component {
        id: settingsComponent
        SettingsView {
            backend: window.backendObject
            downloadModel: window.downloadModel
            productModel: window.productModel
            checks: window.utilsObject
            firstLogin: flags.firstLogin
            alwaysChooseLocation: flags.alwaysChooseLocation
            doricoInstalled: window.doricoInstalled
            version: window.versionText
            onAlwaysChooseLocationToggled: value => flags.alwaysChooseLocation = value
            onRestoreDefaultsRequested: shellPopups.restoreDefaultsQuestion()
            onResetPopupsRequested: shell.resetPopupFlags()
            onRemoveDoricoRequested: shellPopups.removeDoricoResources()
            onResetDatabaseRequested: shellPopups.resetDatabase()
            onNoHardDriveFound: shellPopups.noHardDrive()
            onFinished: {
                shell.settingsClosed()
                destroy()
            }
        }
    }

    Connections {
        target: window.backendObject
        ignoreUnknownSignals: true
        function onPutWindowOnTop() { window.putOnTop() }
        function onOpenBusyPopup(message) { window.openBusy(message) }
        function onCloseBusyPopup() { busy.close() }
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
    }
    Connections {
        target: window.api
        ignoreUnknownSignals: true
        function onLoginSuccess() { window.mainViewPrepared = true }
        function onMaintenanceActive() { shellPopups.maintenance() }
        function onServicesOffline() { window.offlinePopup = shellPopups.servicesOffline() }
        // Once the service answers again, its "not reachable" notice goes.
        function onLoginStatusChanged() {
            const status = window.api.loginStatus
            if (window.offlinePopup && status !== "No connection..." && status !== "Checking services...")
                window.offlinePopup.close()
        }
        function onLoginFailed() { shellPopups.loginFailed() }
        function onClientUpdateAvailable() {
            flags.updateWasInstalled = true
            flags.sync()
            window.updatePopup = window.openPopup(updateComponent.createObject(window))
        }
        function onClientUpdateFailed() {
            flags.updateWasInstalled = false
            flags.sync()
            if (window.updatePopup)
                window.updatePopup.close()
        }
    }
    Connections {
        target: window.productModel
        ignoreUnknownSignals: true
        function onModelReadyChanged() { shell.catalogueReady() }
        function onOpenBusyPopup(message) { window.openBusy(message) }
        function onCloseBusyPopup() { busy.close() }
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
        function onOpenDetailViewFromPackageDrop(product) { if (window.mainView) window.mainView.openProduct(product, false) }
        function onOpenBetaReinstallPopup(product) { shellPopups.betaReinstall(product) }
        function onOpenNotInstalledTab() { if (window.mainView) window.mainView.selectFilter("notInstalled") }
        function onOpenNewTab() { if (window.mainView) window.mainView.selectFilter("new") }
        function onOpenUpdateTab() { if (window.mainView) window.mainView.selectFilter("updates") }
        function onUpdateNotificationClicked() { window.putOnTop() }
        function onOpenOHDPopup() { shellPopups.hardDriveDetected(window.productModel.ohdLocation) }
        function onUpdateProductView() { if (window.mainView) window.mainView.updateProductView() }
    }
    Connections {
        target: window.downloadModel
        ignoreUnknownSignals: true
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
        function onOpenDownloadProgressView() { if (window.mainView) window.mainView.setTaskView(true) }
    }
    Connections {
        target: window.additionalsModel
        ignoreUnknownSignals: true
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
        function onOpenAdditionalViewFromName(name) { if (window.mainView) window.mainView.showAdditionals(name) }
    }
    Connections {
        target: window.doricoModel
        ignoreUnknownSignals: true
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
        function onLoadLastDoricoPreset(presetIndex) { if (window.mainView) window.mainView.selectDoricoPreset(presetIndex) }
    }
    Connections {
        target: window.elicenserLibModel
        ignoreUnknownSignals: true
        function onOpenBusyPopup(message) { window.openBusy(message) }
        function onCloseBusyPopup() { busy.close() }
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
        function onOpenElicenserView() { window.openPopup(elicenserLibsComponent.createObject(window)) }
    }
    // The old-format library folders found by a scan, and the progress of their deletion.
    Component {
        id: elicenserLibsComponent
        ElicenserLibsView {
            model: window.elicenserLibModel
            onDeletionStarted: window.openPopup(elicenserDeleteComponent.createObject(window))
            onClosed: destroy()
        }
    }
    Component {
        id: elicenserDeleteComponent
        ElicenserDeleteView {
            task: window.elicenserLibModel ? window.elicenserLibModel.eliDeleteProgress : null
            onClosed: destroy()
        }
    }
}
