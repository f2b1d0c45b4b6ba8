import QtQuick
import QtTest
import gui
import OrvaneTestDoubles 1.0

// The main window's behaviour with stand-ins for the program's objects: the popups after the
// catalogue is ready, the close and logout checks, flags, defaults and the key sequences.
TestCase {
    id: test
    name: "ShellController"
    when: windowShown
    width: 800
    height: 600

    property var calls: []
    function record(what) { calls.push(what) }

    PopupFlags {
        id: flags
        firstLogin: true
        alwaysChooseLocation: true
        updateWasInstalled: false
        gdprPopupDSA: false
        downRunningDSA: false
        bulkInstructionsDSA: true
        doricoInstructionsDSA: true
        doricoOldUninstallDSA: true
        restoreDefDSA: true
        resetDatabasePopupDSA: true
        moveDSA: true
        deleteDSA: true
        ohdConnectedDSA: true
        property int syncs: 0
        function sync() { syncs++ }
    }
    BackendDouble {
        id: backend
        property string eula: ""
        property bool gdprAccepted: false
        property bool debugMarker: false
        property bool debugMode: false
        onDebugModeChanged: if (debugMode && !debugMarker) debugMode = false
        function hasEULAChanged() { return eula }
        function acceptEULA() { test.record("acceptEULA"); eula = "" }
        function forceCrash() { test.record("forceCrash") }
        function createTroubleShootZip() { test.record("createTroubleShootZip") }
    }
    ApiDouble {
        id: api
        property string oaChangelog: "changes"
        function logout() { test.record("logout") }
        function updateOAChangelog() { test.record("updateOAChangelog") }
        function removeClientUpdateFile() { test.record("removeClientUpdateFile") }
    }
    ProductModelDouble {
        id: productModel
        function checkOHDAvailable() { test.record("checkOHDAvailable"); return false }
        function rebuildOADatabase() { test.record("rebuildOADatabase") }
    }
    DownloadModelDouble {
        id: downloadModel
        property bool downloads: false
        property bool moves: false
        property int speedLimit: 500
        function checkDownloadsRunning() { return downloads }
        function checkMoveUninstRunning() { return moves }
        function restoreDefaultPaths() { test.record("restoreDefaultPaths") }
        function updateHalveryChannelSets() { test.record("updateHalveryChannelSets") }
    }
    AdditionalsModelDouble {
        id: additionalsModel
        function checkAddtionalsUpdate() { test.record("checkAddtionalsUpdate") }
    }
    DoricoModelDouble {
        id: doricoModel
        function rebuildDoricoResources() { test.record("rebuildDoricoResources") }
        function checkNewDoricoEndpointsAvailable() { test.record("checkNewDoricoEndpointsAvailable") }
    }

    ShellPopups {
        id: popups
        anchors.fill: parent
        flags: flags
        api: api
        backend: backend
        productModel: productModel
        downloadModel: downloadModel
        logout: () => shell.logout()
        closeWindow: () => shell.closeWithoutCheck()
        showLoginView: () => test.record("loginView")
    }
    ShellController {
        id: shell
        backend: backend
        api: api
        productModel: productModel
        downloadModel: downloadModel
        additionalsModel: additionalsModel
        doricoModel: doricoModel
        flags: flags
        popups: popups
        onViewWanted: view => test.record("view " + view)
        onEulaWanted: text => test.record("eula " + text)
        onGdprWanted: test.record("gdpr")
        onGuideWanted: test.record("guide")
        onCloseWanted: test.record("close")
        onGuideHideWanted: test.record("hideGuide")
    }

    readonly property var readyCalls: ["rebuildOADatabase", "rebuildDoricoResources", "updateHalveryChannelSets",
                                       "checkAddtionalsUpdate", "checkNewDoricoEndpointsAvailable"]

    // The catalogue's ready state as the window reports it, and the checks it leaves for a moment later.
    function catalogueReady() {
        shell.catalogueReady()
        wait(shell.storeChecks.interval + 50)
    }

    function init() {
        calls = []
        flags.firstLogin = true
        flags.updateWasInstalled = false
        flags.gdprPopupDSA = false
        flags.downRunningDSA = false
        backend.eula = ""
        backend.gdprAccepted = false
        backend.debugMarker = false
        backend.debugMode = false
        downloadModel.downloads = false
        downloadModel.moves = false
        shell.closeCheckIgnored = false
        shell.typed = ""
    }
    function cleanup() {
        if (popups.current)
            popups.current.close()
        tryVerify(() => popups.current === null)
    }

    function test_firstCatalogueLoadOrder() {
        backend.eula = "licence"
        catalogueReady()
        compare(calls, ["view 1", "eula licence"].concat(readyCalls))
        calls = []
        shell.eulaAccepted()
        compare(calls, ["acceptEULA", "gdpr"])
        calls = []
        shell.gdprAnswered(true)
        compare(calls, ["guide"])
        verify(flags.gdprPopupDSA)
        verify(backend.gdprAccepted)
        verify(flags.syncs > 0)
    }

    function test_declinedUsageDataIsNotAskedAgain() {
        catalogueReady()
        compare(calls[1], "gdpr")
        shell.gdprAnswered(false)
        verify(!backend.gdprAccepted)
        flags.firstLogin = false
        calls = []
        catalogueReady()
        compare(calls, ["view 1", "checkOHDAvailable"].concat(readyCalls))
    }

    function test_changelogAfterSelfUpdate() {
        backend.gdprAccepted = true
        flags.firstLogin = false
        flags.updateWasInstalled = true
        catalogueReady()
        compare(calls.slice(0, 5), ["view 1", "checkOHDAvailable", "updateOAChangelog", "removeClientUpdateFile",
                                    "rebuildOADatabase"])
        verify(popups.current !== null)
        verify(popups.current.message.indexOf("changes") >= 0)
        popups.current.accept()
        verify(!flags.updateWasInstalled)
    }

    function test_closeWithNothingRunning() {
        verify(shell.closeRequested())
        verify(popups.current === null)
    }

    function test_moveRunningShowsPopupRegardlessOfFlag() {
        downloadModel.moves = true
        downloadModel.downloads = true
        flags.downRunningDSA = true
        verify(!shell.closeRequested())
        verify(popups.current !== null)
        compare(popups.current.acceptText, "Return")
        compare(popups.current.declineText, "Close app")
        popups.current.decline()
        compare(calls, ["close"])
        verify(shell.closeRequested()) // the next close skips the check
    }

    function test_downloadsRunningClosesAtOnceWithFlag() {
        downloadModel.downloads = true
        flags.downRunningDSA = true
        verify(!shell.closeRequested())
        verify(popups.current === null)
        compare(calls, ["close"])
    }

    function test_downloadsRunningAsks() {
        downloadModel.downloads = true
        verify(!shell.closeRequested())
        verify(popups.current !== null)
        compare(popups.current.acceptText, "Close app")
        verify(popups.current.dontShowAgainVisible)
        popups.current.decline()
        compare(calls, [])
        verify(!flags.downRunningDSA)
    }

    function test_logout() {
        shell.logoutRequested()
        compare(calls, ["view 0", "logout"])
        calls = []
        downloadModel.downloads = true
        shell.logoutRequested()
        compare(popups.current.acceptText, "Logout")
        popups.current.dontShowAgain = true
        popups.current.accept()
        compare(calls, ["view 0", "logout"])
        verify(flags.downRunningDSA)
    }

    function test_settingsClosedEndsFirstLogin() {
        shell.settingsClosed()
        verify(!flags.firstLogin)
        compare(calls, ["hideGuide"])
    }

    function test_restoreDefaults() {
        flags.firstLogin = false
        flags.alwaysChooseLocation = true
        shell.restoreDefaults()
        compare(downloadModel.speedLimit, 0)
        verify(flags.firstLogin)
        verify(!flags.alwaysChooseLocation)
        compare(calls, ["restoreDefaultPaths"])
    }

    function test_resetPopupFlags() {
        flags.gdprPopupDSA = true
        shell.resetPopupFlags()
        for (const name of ["downRunningDSA", "bulkInstructionsDSA", "doricoInstructionsDSA", "doricoOldUninstallDSA",
                            "restoreDefDSA", "resetDatabasePopupDSA", "moveDSA", "deleteDSA", "ohdConnectedDSA"])
            verify(!flags[name], name)
        verify(flags.gdprPopupDSA) // not one of the boxes
    }

    function typeWord(word) {
        for (const letter of word)
            shell.letterTyped(letter)
    }
    function test_debugSequenceWithoutMarkerChangesNothing() {
        typeWord("DEBUG")
        verify(!backend.debugMode)
        typeWord("CRASH")
        compare(calls, [])
    }
    function test_sequencesWithMarker() {
        backend.debugMarker = true
        typeWord("CRASH")
        compare(calls, [])
        typeWord("debug")
        verify(backend.debugMode)
        typeWord("crash")
        compare(calls, ["forceCrash"])
        typeWord("DEBUG")
        verify(!backend.debugMode)
        typeWord("APIDEV")
        verify(backend.debugMode)
        verify(popups.current !== null)
        compare(popups.current.acceptText, "Red Pill")
        popups.current.accept()
        compare(calls, ["forceCrash", "loginView"])
    }
}
