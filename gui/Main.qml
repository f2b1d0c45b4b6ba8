import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Qt.labs.settings
import gui

// The program's only window: the login view until the catalogue is ready, then the main
// view; the shell's popups, dialogs, keys and the close check. The program's objects come
// from the context properties "backend", "utils" and "winVersionSTR".
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    // qmllint disable unqualified
    readonly property var backendObject: backend
    readonly property var utilsObject: utils
    readonly property string versionText: winVersionSTR
    // qmllint enable unqualified
    readonly property var api: backendObject ? backendObject.apiXQJ : null
    readonly property var productModel: backendObject ? backendObject.productModel : null
    readonly property var downloadModel: backendObject ? backendObject.downloadModel : null
    readonly property var additionalsModel: backendObject ? backendObject.additionalsModel : null
    readonly property var doricoModel: backendObject && backendObject.doricoModel ? backendObject.doricoModel : null
    readonly property var elicenserLibModel: backendObject && backendObject.elicenserLibModel ? backendObject.elicenserLibModel : null
    readonly property bool doricoInstalled: doricoModel !== null && doricoModel.doricoInstalled === true

    // 0 login view, 1 main view.
    property int visibleView: 0
    property alias closeCheckIgnored: shell.closeCheckIgnored
    property alias logoutClicked: shell.logoutClicked
    property alias alwaysChooseLocation: flags.alwaysChooseLocation
    property int sideBarWidth: 0
    readonly property alias firstStartGuide: guide
    readonly property alias popups: shellPopups
    readonly property var mainView: mainLoader.item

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
    function openCopyDialog(product) {
        copyDialog.product = product
        copyDialog.open()
    }
    function openMoveDialog(product) {
        openPopup(movePathComponent.createObject(window, { product: product }))
    }
    function restorePopupDSA() { shell.resetPopupFlags() }

    Settings {
        id: flags
        property bool firstLogin: true
        property bool alwaysChooseLocation: false
        property bool updateWasInstalled: false
        property bool gdprPopupDSA: false
        property bool downRunningDSA: false
        property bool bulkInstructionsDSA: false
        property bool doricoInstructionsDSA: false
        property bool doricoOldUninstallDSA: false
        property bool restoreDefDSA: false
        property bool resetDatabasePopupDSA: false
        property bool moveDSA: false
        property bool deleteDSA: false
        property bool ohdConnectedDSA: false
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
        onGuideWanted: guide.start()
        onCloseWanted: window.close()
        onAlwaysChooseLocationReset: window.alwaysChooseLocation = false
        onGuideHideWanted: guide.hide()
    }

    background: Rectangle {
        color: Style.backgroundColor
        Image {
            anchors.fill: parent
            source: "qrc:/img/background/background_main.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.1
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
            active: window.visibleView === 1
            sourceComponent: MainView {
                backend: window.backendObject
                api: window.api
                productModel: window.productModel
                downloadModel: window.downloadModel
                additionalsModel: window.additionalsModel
                doricoModel: window.doricoModel
                checks: window.utilsObject
                firstLogin: flags.firstLogin
                doricoInstalled: window.doricoInstalled
                onMenuRequested: anchor => mainMenu.popup(anchor, 0, anchor.height)
                onDoricoRequested: window.openDoricoWizard()
                Component.onCompleted: window.sideBarWidth = sideBarWidth
            }
        }
        Label {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 4
            visible: window.visibleView === 0
            text: "v " + window.versionText
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.captionSize
        }
        FirstStartGuide {
            id: guide
            anchors.fill: parent
            onOpenTaskView: if (window.mainView) window.mainView.setTaskView(true)
            onCloseTaskView: if (window.mainView) window.mainView.setTaskView(false)
            onOpenSettings: window.openSettings()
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
    Shortcut {
        sequence: "Ctrl+S"
        onActivated: window.backendObject.createTroubleShootZip()
    }

    MainMenu {
        id: mainMenu
        onInstallFromDrive: shellPopups.packageFolder()
        onStartTour: guide.start()
        onAddExistingLibraries: existingLibrariesDialog.open()
        onDeleteElicenserLibraries: elicenserDialog.open()
        onPreferences: window.openSettings()
        onSupportFile: shellPopups.supportFile()
        onChangelog: shellPopups.programChangelog(null)
        onLogout: shell.logoutRequested()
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
        openPackageFolderDialog: () => packageFolderDialog.open()
        openMoveDialog: product => window.openMoveDialog(product)
        restoreDefaults: () => shell.restoreDefaults()
    }

    BusyPopup {
        id: busy
        onCancelRequested: {
            window.backendObject.cancelScanThread()
            shell.callIfPresent(window.elicenserLibModel, "cancelScanThread")
            window.productModel.cancelScanThread()
        }
    }
    function openBusy(message) {
        busy.message = message
        busy.open()
    }

    FolderDialog {
        id: packageFolderDialog
        title: qsTr("Choose Folder")
        onAccepted: window.backendObject.openFile([selectedFolder])
    }
    FolderDialog {
        id: existingLibrariesDialog
        title: qsTr("Search Libraries")
        onAccepted: window.productModel.addExistingLibs(selectedFolder)
    }
    FolderDialog {
        id: elicenserDialog
        title: qsTr("Search eLicenser Libraries")
        onAccepted: shell.callIfPresent(window.elicenserLibModel, "createModel") // the folder goes with the old-library view
    }
    FolderDialog {
        id: copyDialog
        property var product: null
        title: qsTr("Where do you want to copy this library?")
        onAccepted: window.downloadModel.copyLibrary(product, selectedFolder)
    }

    Component {
        id: movePathComponent
        PathPopup {
            property var product: null
            header: qsTr("Select new location for library:")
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
    property Popup updatePopup: null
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
    }
    Connections {
        target: window.api
        ignoreUnknownSignals: true
        function onMaintenanceActive() { shellPopups.maintenance() }
        function onServicesOffline() { shellPopups.servicesOffline() }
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
        function onOpenDetailViewFromPackageDrop(product) { if (window.mainView) window.mainView.setTaskView(false) }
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
    }
    Connections {
        target: window.elicenserLibModel
        ignoreUnknownSignals: true
        function onOpenBusyPopup(message) { window.openBusy(message) }
        function onCloseBusyPopup() { busy.close() }
        function onOpenCustomPopup(message) { shellPopups.custom(message) }
    }
}
