import QtQml
import gui
import Orvane
import "ShellLogic.js" as Logic

// What the main window does, apart from how it looks: the popups after the catalogue is
// ready, the close and logout checks, defaults and popup flags, the typed key sequences.
// The program's objects come in as properties, so tests can give stand-ins.
QtObject {
    id: shell
    property Backend backend: null
    property APIXQJ api: null
    property ProductModel productModel: null
    property DownloadModel downloadModel: null
    property AdditionalsModel additionalsModel: null
    property DoricoModel doricoModel: null
    // The persistent flags ("firstLogin", "gdprPopupDSA", the "DSA" flags, ...).
    property PopupFlags flags: null
    // The shell's message popups (ShellPopups).
    property ShellPopups popups: null

    // The next close skips the running-task check.
    property bool closeCheckIgnored: false
    // The running-task check was started by "Logout".
    property bool logoutClicked: false
    property string typed

    signal viewWanted(int view)
    signal eulaWanted(string text)
    signal gdprWanted()
    signal guideWanted()
    signal closeWanted()
    signal alwaysChooseLocationReset()
    signal guideHideWanted()

    function flush() {
        if (flags)
            flags.sync()
    }

    // Each time the catalogue reports its ready state. The stores' checks (files read and
    // written) come a moment later, after the main view and its popups have been drawn.
    function catalogueReady() {
        viewWanted(1)
        const step = Logic.popupAfterReady(backend.hasEULAChanged(), backend.gdprAccepted, flags.gdprPopupDSA,
                                           flags.firstLogin)
        if (step === "eula") {
            eulaWanted(backend.hasEULAChanged())
        } else if (step === "gdpr") {
            gdprWanted()
        } else if (step === "guide") {
            guideWanted()
        } else {
            productModel.checkOHDAvailable()
            if (flags.updateWasInstalled) {
                popups.programChangelog(() => { flags.updateWasInstalled = false; shell.flush() })
                api.removeClientUpdateFile()
            }
        }
        storeChecks.restart()
    }
    readonly property Timer storeChecks: Timer {
        interval: 100
        onTriggered: shell.checkStoresAfterReady()
    }
    function checkStoresAfterReady() {
        productModel.rebuildOADatabase()
        doricoModel.rebuildDoricoResources()
        downloadModel.updateHalveryChannelSets()
        additionalsModel.checkAddtionalsUpdate()
        doricoModel.checkNewDoricoEndpointsAvailable()
    }

    function eulaAccepted() {
        backend.acceptEULA()
        const next = Logic.popupAfterEula(backend.gdprAccepted, flags.gdprPopupDSA, flags.firstLogin)
        if (next === "gdpr")
            gdprWanted()
        else if (next === "guide")
            guideWanted()
    }
    function eulaDeclined() {
        closeWanted()
    }
    function gdprAnswered(agreed) {
        flags.gdprPopupDSA = true
        flush()
        backend.gdprAccepted = agreed
        if (Logic.popupAfterGdpr(flags.firstLogin) === "guide")
            guideWanted()
    }

    // The window's closing handler: false refuses the close (a popup explains why).
    function closeRequested() {
        if (closeCheckIgnored)
            return true
        logoutClicked = false
        return checkRunningTasks()
    }
    // "Logout" in the main menu.
    function logoutRequested() {
        logoutClicked = true
        if (checkRunningTasks())
            logout()
    }
    function checkRunningTasks() {
        const decision = Logic.closeDecision(downloadModel.checkDownloadsRunning(), downloadModel.checkMoveUninstRunning())
        if (decision === "moveRunning") {
            popups.moveRunning(logoutClicked)
            return false
        }
        if (decision === "downloadsRunning") {
            popups.downloadsRunning(logoutClicked)
            return false
        }
        return true
    }
    function logout() {
        viewWanted(0)
        api.logout()
    }
    // Closes without a further check (a popup's answer).
    function closeWithoutCheck() {
        closeCheckIgnored = true
        closeWanted()
    }

    // The settings view closed: the first sign-in's settings are confirmed, the tour ends.
    function settingsClosed() {
        if (flags.firstLogin) {
            flags.firstLogin = false
            flush()
        }
        guideHideWanted()
    }

    function restoreDefaults() {
        alwaysChooseLocationReset()
        downloadModel.speedLimit = 0
        downloadModel.restoreDefaultPaths()
        flags.firstLogin = true
        flags.alwaysChooseLocation = false
        flush()
    }
    function resetPopupFlags() {
        for (const name of Logic.resettableFlags)
            flags[name] = false
        flush()
    }

    // A letter typed anywhere in the window.
    function letterTyped(letter) {
        typed = Logic.appendTyped(typed, letter)
        const action = Logic.typedSequenceAction(typed, backend.debugMode)
        if (action === "")
            return
        typed = ""
        if (action === "crash") {
            backend.forceCrash()
        } else if (action === "debug") {
            backend.debugMode = !backend.debugMode
        } else if (action === "apidev") {
            backend.debugMode = true
            if (backend.debugMode)
                popups.debugModePopup()
        }
    }
}
