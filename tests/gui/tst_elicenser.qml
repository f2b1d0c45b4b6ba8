import QtQuick
import QtTest
import gui
import OrvaneTestDoubles 1.0
import "qrc:/gui/gui/elicenser/ElicenserLogic.js" as Logic

// The old-format library views: the three selection buttons as a table, the list view's
// buttons against a stand-in model, and the progress view's end state.
TestCase {
    id: test
    name: "Elicenser"
    when: windowShown
    width: 800
    height: 700

    property var calls: []

    ElicenserLibModelDouble {
        id: fakeModel
        property var eliViewModel: null
        property bool deleteAnswer: false
        function selectElicenserZO(selected) { test.calls.push("zo " + selected) }
        function selectElicenserKA(selected) { test.calls.push("ka " + selected) }
        function deleteElicenserLibs() { test.calls.push("delete"); return deleteAnswer }
    }
    ElicenserLibUninstaller {
        id: fakeTask
        progress: 0.5
        statusText: "Removing: Strings"
    }
    Component {
        id: listComponent
        ElicenserLibsView { model: fakeModel }
    }
    Component {
        id: deleteComponent
        ElicenserDeleteView { task: fakeTask }
    }
    SignalSpy { id: startedSpy; signalName: "deletionStarted" }

    function init() {
        calls = []
        fakeModel.deleteAnswer = false
        fakeTask.downloadStatus = 0
        startedSpy.clear()
    }

    // state: the buttons before the toggle ([all, zo, ka]); after: the buttons after it.
    function test_toggleSelection_data() {
        return [
            { tag: "all on", state: [false, false, false], button: "all", checked: true,
              after: [true, true, true], calls: [["zo", true], ["ka", true]] },
            { tag: "all on with one already on", state: [false, true, false], button: "all", checked: true,
              after: [true, true, true], calls: [["ka", true]] },
            { tag: "all off", state: [true, true, true], button: "all", checked: false,
              after: [false, false, false], calls: [["zo", false], ["ka", false]] },
            { tag: "one on", state: [false, false, false], button: "zo", checked: true,
              after: [false, true, false], calls: [["zo", true]] },
            { tag: "second on makes all", state: [false, true, false], button: "ka", checked: true,
              after: [true, true, true], calls: [["ka", true]] },
            { tag: "one off while all leaves the other", state: [true, true, true], button: "zo", checked: false,
              after: [false, false, true], calls: [["zo", false]] },
            { tag: "last off", state: [false, false, true], button: "ka", checked: false,
              after: [false, false, false], calls: [["ka", false]] }
        ]
    }
    function test_toggleSelection(data) {
        const result = Logic.toggleSelection({ all: data.state[0], zo: data.state[1], ka: data.state[2] },
                                             data.button, data.checked)
        compare([result.state.all, result.state.zo, result.state.ka], data.after)
        compare(result.calls, data.calls)
    }

    function test_deletionFinished() {
        compare([0, 12, 13, 14].map(Logic.deletionFinished), [false, false, true, false])
    }

    function openList() {
        const view = createTemporaryObject(listComponent, test)
        startedSpy.target = view
        view.open()
        tryVerify(() => view.opened)
        return view
    }

    // Clicking the buttons applies the table: "All" selects both lines, unchecking one line
    // takes "All" back.
    function test_listViewButtons() {
        const view = openList()
        const all = findChild(view.contentItem, "allButton")
        const zo = findChild(view.contentItem, "zoButton")
        const ka = findChild(view.contentItem, "kaButton")
        verify(!all.checked && !zo.checked && !ka.checked)
        mouseClick(all)
        verify(all.checked && zo.checked && ka.checked)
        mouseClick(ka)
        verify(!all.checked && zo.checked && !ka.checked)
        compare(calls, ["zo true", "ka true", "ka false"])
    }

    // Delete opens the progress view only when a deletion started; the list closes either way.
    function test_deleteButton_data() {
        return [ { tag: "started", answer: true, started: 1 }, { tag: "nothing selected", answer: false, started: 0 } ]
    }
    function test_deleteButton(data) {
        fakeModel.deleteAnswer = data.answer
        const view = openList()
        mouseClick(findChild(view.contentItem, "deleteButton"))
        compare(calls, ["delete"])
        compare(startedSpy.count, data.started)
        tryVerify(() => !view.visible)
    }

    function test_progressViewShowsCloseOnlyAtTheEnd() {
        const view = createTemporaryObject(deleteComponent, test)
        view.open()
        tryVerify(() => view.opened)
        const close = findChild(view.contentItem, "closeButton")
        compare(findChild(view.contentItem, "statusLabel").text, "Removing: Strings")
        compare(findChild(view.contentItem, "progressBar").value, 0.5)
        verify(!close.visible)
        fakeTask.downloadStatus = 13
        verify(close.visible)
        mouseClick(close)
        tryVerify(() => !view.visible)
    }
}
