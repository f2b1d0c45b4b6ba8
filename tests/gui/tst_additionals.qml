import QtQuick
import QtTest
import gui
import CatalogueRecords 1.0 as Records
import OrvaneTestDoubles 1.0

// A row of the additional-downloads view: its one button follows the file's download task;
// the view says so when there is nothing to list.
TestCase {
    id: test
    name: "AdditionalsRow"
    when: windowShown
    visible: true
    width: 900
    height: 200

    property var calls: []

    component Task: TaskDouble {
        property bool running: false
        property int downloadStatus: 0
        property real progress: 0.4
        function stop() { test.calls.push("stop") }
        function openDestination() { test.calls.push("openDestination") }
    }
    component Additional: AdditionalsObjectDouble {
        property string name: "<b>Reference</b> Manual"
        property string versionString: "1.2"
        property string changeDate: "2026-11-02"
        property string fileSize: "12 MB"
        property var additionalDownload: null
        function startAdditionalDownload() { test.calls.push("startAdditionalDownload") }
    }
    Component { id: taskComponent; Task {} }
    Component { id: additionalComponent; Additional {} }
    Component { id: rowComponent; AdditionalsDelegate { width: 880 } }

    function init() { calls = [] }

    // (task state, hovered) → button text and what a click does; 13 is a finished task.
    function test_button_data() {
        return [
            { tag: "no task", task: null, hover: false, text: "Download", call: "startAdditionalDownload" },
            { tag: "task ended unfinished", task: { running: false, downloadStatus: 14 }, hover: false,
              text: "Download", call: "startAdditionalDownload" },
            { tag: "running", task: { running: true, downloadStatus: 7 }, hover: false, text: "Downloading...", call: "" },
            { tag: "running, hovered", task: { running: true, downloadStatus: 7 }, hover: true, text: "Cancel",
              call: "stop" },
            { tag: "finished", task: { running: false, downloadStatus: 13 }, hover: false, text: "Open Folder",
              call: "openDestination" }
        ]
    }
    function test_button(data) {
        const additional = createTemporaryObject(additionalComponent, test)
        if (data.task)
            additional.additionalDownload = createTemporaryObject(taskComponent, test, data.task)
        const row = createTemporaryObject(rowComponent, test, { additional: additional })
        const button = findChild(row, "additionalButton")
        verify(button)
        if (data.hover) {
            mouseMove(button)
            tryCompare(button, "hovered", true)
        }
        compare(button.text, data.text)
        mouseClick(button)
        compare(calls, data.call ? [data.call] : [])
    }

    AdditionalsModelDouble {
        id: emptyModel
        property bool modelLoading: false
        property var addLineFilter: []
        property bool additionalsUpdated: false
        property Records.ObjectModel additionals: Records.ObjectModel {}
        function refreshModel() {}
    }
    Component { id: viewComponent; AdditionalsView { width: 880; height: 200; additionalsModel: emptyModel } }

    // An empty list is said to be empty (not while loading), and a search that finds nothing too.
    function test_emptyList() {
        const view = createTemporaryObject(viewComponent, test)
        const label = findChild(view, "noAdditionalsLabel")
        verify(label.visible)
        compare(label.text, "There are no additional downloads available right now.")
        compare(label.Accessible.name, label.text)
        view.searchFilter = "tutorial"
        compare(label.text, "No additional downloads match your search.")
        emptyModel.modelLoading = true
        verify(!label.visible)
        emptyModel.modelLoading = false
    }
}
