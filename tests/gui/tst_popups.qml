import QtQuick
import QtTest
import gui

// The shell's message popups: "don't show again" flags, skipped popups, answers.
TestCase {
    id: test
    name: "ShellPopups"
    when: windowShown
    width: 800
    height: 600

    property var calls: []

    QtObject {
        id: flags
        property bool restoreDefDSA: false
        property bool bulkInstructionsDSA: false
        property bool ohdConnectedDSA: false
        property bool moveDSA: false
        property bool deleteDSA: false
    }
    QtObject {
        id: downloadModel
        function uninstallProduct(p) { test.calls.push("uninstall " + p) }
    }
    ShellPopups {
        id: popups
        anchors.fill: parent
        flags: flags
        downloadModel: downloadModel
        restoreDefaults: () => test.calls.push("restore")
        openMoveDialog: product => test.calls.push("move " + product)
    }

    function init() {
        calls = []
        for (const name of ["restoreDefDSA", "bulkInstructionsDSA", "ohdConnectedDSA", "moveDSA", "deleteDSA"])
            flags[name] = false
    }
    function cleanup() {
        if (popups.current)
            popups.current.close()
        tryVerify(() => popups.current === null)
    }

    function test_tickedAndAcceptedSetsFlag() {
        const popup = popups.restoreDefaultsQuestion()
        verify(popup.dontShowAgainVisible)
        compare(popup.dontShowAgainText, "Don't ask for confirmation again")
        popup.dontShowAgain = true
        popup.accept()
        compare(calls, ["restore"])
        verify(flags.restoreDefDSA)
        // Skipped now: the accept action runs at once.
        verify(popups.restoreDefaultsQuestion() === null)
        compare(calls, ["restore", "restore"])
    }

    function test_tickedButDeclinedKeepsFlag() {
        const popup = popups.restoreDefaultsQuestion()
        popup.dontShowAgain = true
        popup.decline()
        compare(calls, [])
        verify(!flags.restoreDefDSA)
    }

    function test_acceptedWithoutTickKeepsFlag() {
        popups.uninstallProduct("p").accept()
        compare(calls, ["uninstall p"])
        verify(!flags.deleteDSA)
    }

    function test_skippedInformationRunsNothing() {
        flags.bulkInstructionsDSA = true
        flags.ohdConnectedDSA = true
        verify(popups.bulkInstructions() === null)
        verify(popups.hardDriveDetected("/media/drive") === null)
        compare(calls, [])
    }

    function test_moveDialogGetsProductWithAndWithoutPopup() {
        popups.moveProduct("lib").accept()
        flags.moveDSA = true
        verify(popups.moveProduct("lib") === null)
        compare(calls, ["move lib", "move lib"])
    }

    function test_hardDriveBoxText() {
        const popup = popups.hardDriveDetected("/media/drive")
        compare(popup.dontShowAgainText, "Don't show again")
        verify(popup.message.endsWith("Drive: /media/drive"))
        compare(popup.declineText, "")
    }

    function test_popupIsDestroyedWhenAnswered() {
        const popup = popups.custom("message")
        compare(popup.declineText, "")
        popup.accept()
        tryVerify(() => popups.current === null)
    }
}
