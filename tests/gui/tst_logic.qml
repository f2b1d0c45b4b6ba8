import QtQuick
import QtTest
import "qrc:/gui/gui/shell/ShellLogic.js" as Logic
import "qrc:/gui/gui/popups/LocationChecks.js" as Checks
import "qrc:/gui/gui/guide/GuideSteps.js" as Steps

// The shell's decision functions, with tables.
TestCase {
    name: "ShellLogic"

    function test_loginButton_data() {
        return [
            { tag: "loading", loading: true, status: "Login", text: "Loading Products...", action: "" },
            { tag: "login", loading: false, status: "Login", text: "Login", action: "login" },
            { tag: "checking", loading: false, status: "Checking services...", text: "Checking services...", action: "" },
            { tag: "waiting", loading: false, status: "Waiting for authentication...", text: "Waiting for authentication...", action: "" },
            // The service could not be reached: a click asks again.
            { tag: "offline", loading: false, status: "No connection...", text: "No connection...", action: "retry" },
            { tag: "none", loading: false, status: "", text: "", action: "" }
        ]
    }
    function test_loginButton(data) {
        const text = Logic.loginButtonText(data.loading, data.status)
        compare(text, data.text)
        compare(Logic.loginButtonAction(text), data.action)
    }

    function test_initialFilter_data() {
        return [
            { tag: "first login with not installed", first: true, n: 2, u: 3, ni: 1, filter: "notInstalled" },
            { tag: "first login, nothing to install", first: true, n: 2, u: 3, ni: 0, filter: "new" },
            { tag: "new", first: false, n: 2, u: 3, ni: 1, filter: "new" },
            { tag: "updates", first: false, n: 0, u: 3, ni: 1, filter: "updates" },
            { tag: "not installed", first: false, n: 0, u: 0, ni: 1, filter: "notInstalled" },
            { tag: "all", first: false, n: 0, u: 0, ni: 0, filter: "all" }
        ]
    }
    function test_initialFilter(data) {
        compare(Logic.initialFilter(data.first, data.n, data.u, data.ni), data.filter)
    }

    function test_statusForFilter() {
        compare([ "new", "updates", "notInstalled", "installed", "all" ].map(Logic.statusForFilter), [4, 5, 3, 1, 0])
    }

    function test_popupAfterReady_data() {
        return [
            { tag: "EULA changed", eula: "text", gdpr: false, dsa: false, first: true, popup: "eula" },
            { tag: "usage data not answered", eula: "", gdpr: false, dsa: false, first: true, popup: "gdpr" },
            { tag: "usage data declined earlier", eula: "", gdpr: false, dsa: true, first: true, popup: "guide" },
            { tag: "consent given", eula: "", gdpr: true, dsa: false, first: true, popup: "guide" },
            { tag: "nothing", eula: "", gdpr: true, dsa: true, first: false, popup: "none" }
        ]
    }
    function test_popupAfterReady(data) {
        compare(Logic.popupAfterReady(data.eula, data.gdpr, data.dsa, data.first), data.popup)
    }

    function test_popupAfterEulaAndGdpr() {
        compare(Logic.popupAfterEula(false, false, true), "gdpr")
        compare(Logic.popupAfterEula(true, false, true), "guide")
        compare(Logic.popupAfterEula(false, true, false), "none")
        compare(Logic.popupAfterGdpr(true), "guide")
        compare(Logic.popupAfterGdpr(false), "none")
    }

    function test_closeDecision_data() {
        return [
            { tag: "both", downloads: true, moves: true, decision: "moveRunning" },
            { tag: "move", downloads: false, moves: true, decision: "moveRunning" },
            { tag: "download", downloads: true, moves: false, decision: "downloadsRunning" },
            { tag: "idle", downloads: false, moves: false, decision: "close" }
        ]
    }
    function test_closeDecision(data) {
        compare(Logic.closeDecision(data.downloads, data.moves), data.decision)
    }

    function test_counterText() {
        compare(Logic.counterText(0, false, Qt.locale("en_US")), "")
        compare(Logic.counterText(1234, false, Qt.locale("en_US")), "1,234")
        compare(Logic.counterText(1234, false, Qt.locale("de_DE")), "1.234")
        compare(Logic.counterText(0, true, Qt.locale("en_US")), "!")
        compare(Logic.counterText(5, true, Qt.locale("en_US")), "!")
    }

    function test_menuWidth() {
        compare(Logic.menuWidth([120, 180.5, 90]), 200.5)
        compare(Logic.menuWidth([]), 20)
    }

    function test_typedSequences_data() {
        return [
            { tag: "crash in debug mode", typed: "xCRASH", debug: true, action: "crash" },
            { tag: "crash needs debug mode", typed: "CRASH", debug: false, action: "" },
            { tag: "debug", typed: "zdebug", debug: false, action: "debug" },
            { tag: "apidev", typed: "APIDEV", debug: false, action: "apidev" },
            { tag: "nothing", typed: "DEBUGX", debug: true, action: "" }
        ]
    }
    function test_typedSequences(data) {
        compare(Logic.typedSequenceAction(data.typed, data.debug), data.action)
    }
    function test_appendTypedKeepsSixLetters() {
        let typed = ""
        for (const letter of "xxxxAPIDEV")
            typed = Logic.appendTyped(typed, letter)
        compare(typed, "APIDEV")
    }

    function test_webLinks_data() {
        return [
            { tag: "https", link: "https://xqj.example/help", web: true },
            { tag: "http upper case", link: "HTTP://xqj.example", web: true },
            { tag: "file", link: "file:///etc/passwd", web: false },
            { tag: "javascript", link: "javascript:alert(1)", web: false },
            { tag: "custom scheme", link: "oa-download://download?abc", web: false },
            { tag: "relative", link: "/help", web: false },
            { tag: "blank inside", link: "https://x y", web: false }
        ]
    }
    function test_webLinks(data) {
        compare(Logic.isWebLink(data.link), data.web)
    }

    function test_flags() {
        compare(Logic.guardedPopup(true), "skip")
        compare(Logic.guardedPopup(false), "show")
        verify(Logic.setsFlag(true, true))
        verify(!Logic.setsFlag(false, true))
        verify(!Logic.setsFlag(true, false))
    }

    // Location checks: a stand-in for "utils" that records the order of the questions.
    function checker(facts, log) {
        return {
            isUSBDrive: f => { log.push("usb"); return facts.usb },
            checkValidDriveFormat: f => { log.push("format"); return facts.format },
            isNetworkDrive: f => { log.push("network"); return facts.network },
            checkDirectoryWriteable: f => { log.push("writeable"); return facts.writeable }
        }
    }
    function test_locationChecks_data() {
        const good = { usb: false, format: true, network: false, writeable: true }
        const with_ = changes => Object.assign({}, good, changes)
        return [
            { tag: "content ok", kind: "content", facts: good, use: false, problem: "", asked: ["format", "network", "writeable"] },
            { tag: "content on usb is fine", kind: "content", facts: with_({ usb: true }), use: false, problem: "", asked: ["format", "network", "writeable"] },
            { tag: "fat first", kind: "content", facts: with_({ format: false, network: true, writeable: false }), use: false, problem: "format", asked: ["format"] },
            { tag: "network", kind: "content", facts: with_({ network: true, writeable: false }), use: false, problem: "network", asked: ["format", "network"] },
            { tag: "network used anyway but unwritable", kind: "content", facts: with_({ network: true, writeable: false }), use: true, problem: "unwritable", asked: ["format", "writeable"] },
            { tag: "network used anyway", kind: "content", facts: with_({ network: true }), use: true, problem: "", asked: ["format", "writeable"] },
            { tag: "unwritable", kind: "content", facts: with_({ writeable: false }), use: false, problem: "unwritable", asked: ["format", "network", "writeable"] },
            { tag: "vst2 external", kind: "vst2", facts: with_({ usb: true }), use: false, problem: "externalVst2", asked: ["usb"] },
            { tag: "vst2 unwritable internal", kind: "vst2", facts: with_({ writeable: false, format: false }), use: false, problem: "", asked: ["usb"] },
            { tag: "no checks", kind: "none", facts: with_({ usb: true, writeable: false }), use: false, problem: "", asked: [] }
        ]
    }
    function test_locationChecks(data) {
        const log = []
        compare(Checks.problem(data.kind, "file:///x", checker(data.facts, log), data.use), data.problem)
        compare(log, data.asked)
        compare(Checks.message(data.problem).length > 0, data.problem !== "")
    }

    function test_guideSteps() {
        const steps = Steps.steps()
        compare(steps.length, 10)
        verify(!Steps.previousVisible(0))
        verify(!Steps.skipVisible(0, 10))
        verify(Steps.skipVisible(5, 10))
        verify(!Steps.skipVisible(9, 10))
    }
    function test_guideMoves_data() {
        return [
            { tag: "next", index: 0, dir: 1, to: 1, actions: [] },
            { tag: "next from 7 opens the task view", index: 6, dir: 1, to: 7, actions: ["openTaskView"] },
            { tag: "next from 8 closes it", index: 7, dir: 1, to: 8, actions: ["closeTaskView"] },
            { tag: "back from 8 closes it", index: 7, dir: -1, to: 6, actions: ["closeTaskView"] },
            { tag: "back from 7", index: 6, dir: -1, to: 5, actions: [] },
            { tag: "last opens the settings", index: 9, dir: 1, to: 9, actions: ["openSettings"] }
        ]
    }
    function test_guideMoves(data) {
        const result = Steps.move(data.index, data.dir, 10)
        compare(result.index, data.to)
        compare(result.actions, data.actions)
    }
}
