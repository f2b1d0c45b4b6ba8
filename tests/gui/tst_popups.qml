import QtQuick
import QtTest
import gui
import OrvaneTestDoubles 1.0
import "qrc:/gui/gui/shell/ShellLogic.js" as Logic

// The shell's message popups: "don't show again" flags, skipped popups, answers.
TestCase {
    id: test
    name: "ShellPopups"
    when: windowShown
    width: 800
    height: 600

    property var calls: []

    PopupFlags {
        id: flags
        restoreDefDSA: false
        bulkInstructionsDSA: false
        ohdConnectedDSA: false
        moveDSA: false
        deleteDSA: false
    }
    DownloadModelDouble {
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

    // Every popup is a dialog named by its first sentence (what a screen reader announces),
    // with its message exposed as text in the window's font; Escape closes it without an
    // answer.
    function test_namedAndClosedByEscape_data() {
        return [
            { tag: "support file", open: () => popups.supportFile(),
              name: "Create a zip file with useful information for our support team." },
            { tag: "bulk instructions", open: () => popups.bulkInstructions(), name: "1. Make your selection." },
            { tag: "offline", open: () => popups.servicesOffline(),
              name: "It seems like you are not connected to the internet or our services are currently not available." },
            { tag: "changelog", open: () => popups.programChangelog(null), name: "Latest Changes:" },
            { tag: "confirmation", open: () => popups.uninstallProduct("p"),
              name: "Please ensure that all running XQJ software is closed before continuing." },
            { tag: "rich text", open: () => popups.loginFailed(), name: "Login not possible." }
        ]
    }
    function test_namedAndClosedByEscape(data) {
        const popup = data.open()
        tryCompare(popup, "opened", true)
        compare(popup.title, data.name)
        const text = findChild(popup.contentItem, "messageText")
        compare(text.Accessible.role, Accessible.StaticText)
        compare(text.Accessible.name, Logic.plainText(popup.message))
        verify(text.Accessible.name.indexOf("<") < 0)
        compare(text.font.family, Style.fontFamily)
        keyClick(Qt.Key_Escape)
        tryCompare(popups, "current", null)
        compare(calls, [])
    }

    function test_plainText() {
        compare(Logic.plainText("<b>A</b> &amp; B<br>C"), "A & B\nC")
        compare(Logic.titleOf("First one. Second one."), "First one.")
        compare(Logic.titleOf("\n\nHeading:\nText"), "Heading:")
        compare(Logic.titleOf(""), "")
    }
}
