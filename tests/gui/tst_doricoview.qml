import QtQuick
import QtQuick.Controls
import QtTest
import gui
import CatalogueRecords 1.0
import OrvaneTestDoubles 1.0
import "qrc:/gui/gui/dorico/DoricoLogic.js" as Logic

// The Dorico view with a stand-in model: filters, selection, reordering by drop and by a
// mouse drag, the overwrite question and the save feedback.
TestCase {
    id: test
    name: "DoricoView"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    component Endpoint: DoricoObjectDouble {
        property int priority
        property string endPointName
        property string endPointConfigID
        property string instrumentGroup: "Strings"
        property string instrumentInfo: "Info"
        property bool productOwned: true
        property bool lowResource: false
        property bool productInstalled: true
        property bool enabled: false
    }
    component StandInModel: DoricoModelDouble {
        id: model
        property ObjectModel doricoEndpoints: ObjectModel {}
        property var doricoPresets: ["XQJ First", "XQJ Second"]
        property string currentDoricoPreset: "XQJ First"
        property string currentDoricoPresetDescription: ""
        property string doricoChangelog: ""
        property bool modelLoading: false
        property bool exists: false
        property bool saveResult: true
        property var calls: []
        function loadDoricoPreset(name) { calls.push("load " + name) }
        function doricoPresetExists() { return exists }
        function saveDoricoPreset() { calls.push("save"); return saveResult }
        function updateDoricoChangelog() { calls.push("changelog") }
        function oneDoricoEndpointSelected() {
            for (let i = 0; i < doricoEndpoints.size; ++i)
                if (doricoEndpoints.get(i).enabled)
                    return true
            return false
        }
        function selectAllDoricoEndpoints(selected) {
            for (let i = 0; i < doricoEndpoints.size; ++i) {
                const e = doricoEndpoints.get(i)
                e.enabled = selected && e.productInstalled
            }
        }
        function swapDoricoPrio(from, to) {
            calls.push("swap " + from + " " + to)
            const order = []
            for (let i = 0; i < doricoEndpoints.size; ++i)
                order.push(doricoEndpoints.get(i))
            const moved = order.splice(from, 1)[0]
            order.splice(Math.min(to, order.length), 0, moved)
            doricoEndpoints.clearModel()
            for (const e of order)
                doricoEndpoints.add(e)
        }
    }
    ShellPopups {
        id: popups
        property var shown: []
        function show(spec) { shown.push(spec); return null }
        function deleteDoricoPreset() { shown.push({ message: "delete" }) }
    }

    Component { id: modelComponent; StandInModel {} }
    Component { id: endpointComponent; Endpoint {} }
    Component { id: viewComponent; DoricoWizardView { width: 1000; height: 700 } }

    // a b c d e, all installed; b not owned; d resource-friendly brass; e not installed.
    function makeView() {
        const model = createTemporaryObject(modelComponent, test)
        const specs = [
            { endPointConfigID: "a", endPointName: "Alpha" },
            { endPointConfigID: "b", endPointName: "Bravo", productOwned: false },
            { endPointConfigID: "c", endPointName: "Charlie" },
            { endPointConfigID: "d", endPointName: "Delta", lowResource: true, instrumentGroup: "Brass" },
            { endPointConfigID: "e", endPointName: "Echo", productInstalled: false, productOwned: false },
        ]
        for (let i = 0; i < specs.length; ++i) {
            specs[i].priority = i + 1
            model.doricoEndpoints.add(endpointComponent.createObject(model, specs[i]))
        }
        popups.shown = []
        const view = createTemporaryObject(viewComponent, test, { doricoModel: model, popups: popups })
        waitForRendering(view)
        return view
    }
    function order(view) {
        let text = ""
        const endpoints = view.doricoModel.doricoEndpoints
        for (let i = 0; i < endpoints.size; ++i)
            text += endpoints.get(i).endPointConfigID
        return text
    }
    function rowNamed(view, name) {
        const list = findChild(view, "endpointList")
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (row.endpoint !== undefined && row.endpoint !== null && row.endpoint.endPointName === name)
                return row
        }
        return null
    }

    function test_logic_data() {
        return [
            { tag: "all groups", fn: "groupFilter", args: ["All"], result: "" },
            { tag: "one group", fn: "groupFilter", args: ["Brass"], result: "Brass" },
            { tag: "upper half of the next row", fn: "dropMove", args: [2, 3, true], result: null },
            { tag: "lower half of the row above", fn: "dropMove", args: [4, 3, false], result: null },
            { tag: "onto itself", fn: "dropMove", args: [3, 3, false], result: null },
            { tag: "down, upper half", fn: "dropMove", args: [2, 5, true], result: [2, 4] },
            { tag: "down, lower half", fn: "dropMove", args: [2, 5, false], result: [2, 5] },
            { tag: "up, upper half", fn: "dropMove", args: [5, 2, true], result: [5, 2] },
            { tag: "up, lower half", fn: "dropMove", args: [5, 2, false], result: [5, 3] },
            { tag: "hidden target", fn: "dropMove", args: [-1, 2, false], result: null },
            { tag: "scroll down near the bottom", fn: "autoScrollStep", args: [450, 500, 0, false], result: 10 },
            { tag: "not past the end", fn: "autoScrollStep", args: [450, 500, 300, true], result: 0 },
            { tag: "scroll up near the top", fn: "autoScrollStep", args: [50, 500, 200, false], result: -10 },
            { tag: "not above the top", fn: "autoScrollStep", args: [50, 500, 5, false], result: 0 },
            { tag: "middle", fn: "autoScrollStep", args: [250, 500, 100, false], result: 0 },
            { tag: "idle text", fn: "saveButtonText", args: [0, "Save Template"], result: "Save Template" },
            { tag: "saving", fn: "saveButtonText", args: [1, "Save Template"], result: "Saving..." },
            { tag: "saved", fn: "saveButtonText", args: [2, "Save Template"], result: "Saved!" },
        ]
    }
    function test_logic(data) {
        compare(Logic[data.fn].apply(null, data.args), data.result)
    }

    function test_filters() {
        const view = makeView()
        compare(view.proxy.count, 4) // installed only at start
        compare(rowNamed(view, "Echo"), null)
        mouseClick(findChild(view, "installedOnly"))
        tryCompare(view.proxy, "count", 5)
        // Not owned: dimmed, and still selectable.
        const echo = rowNamed(view, "Echo")
        verify(echo !== null)
        compare(findChild(echo, "endpointName").opacity, Style.textOpacityDisabled)
        compare(findChild(echo, "endpointCheck").opacity, 0.3)
        compare(findChild(echo, "endpointCheck").ToolTip.text, "No active license")
        mouseClick(findChild(echo, "endpointCheck"))
        verify(view.doricoModel.doricoEndpoints.get(4).enabled)
        mouseClick(findChild(view, "lowResource"))
        tryCompare(view.proxy, "count", 1)
        mouseClick(findChild(view, "lowResource"))
        const group = findChild(view, "groupBox")
        group.currentIndex = 2 // Brass
        tryCompare(view.proxy, "count", 1)
        compare(view.proxy.productLineFilter, "Brass")
        group.currentIndex = 0
        findChild(view, "doricoSearch").text = "\"Char\" alp"
        tryCompare(view.proxy, "count", 2)
    }

    function test_selection() {
        const view = makeView()
        const selectAll = findChild(view, "selectAll")
        verify(!view.selectAllState)
        mouseClick(selectAll)
        verify(view.selectAllState)
        compare(view.doricoModel.doricoEndpoints.get(4).enabled, false) // not installed
        verify(view.doricoModel.doricoEndpoints.get(1).enabled)
        mouseClick(selectAll)
        verify(!view.selectAllState)
        // A click anywhere on a row toggles it and updates the select-all state.
        const row = rowNamed(view, "Charlie")
        mouseClick(findChild(row, "dragArea"), 600, 20)
        verify(view.doricoModel.doricoEndpoints.get(2).enabled)
        verify(view.selectAllState)
    }

    function test_dropWithFilterUsesSourceIndices() {
        const view = makeView()
        findChild(view, "lowResource").checked = false
        findChild(view, "doricoSearch").text = "Alpha Charlie Delta"
        tryCompare(view.proxy, "count", 3) // a c d; b and e hidden
        // Charlie (proxy 1, source 2) onto the upper half of Alpha (proxy 0, source 0).
        view.dropRow(1, 0, true)
        tryVerify(() => view.doricoModel.calls.indexOf("swap 2 0") >= 0)
        compare(order(view), "cabde")
        // Onto the upper half of the row just below: nothing.
        const before = view.doricoModel.calls.length
        view.dropRow(0, 1, true)
        wait(0)
        compare(view.doricoModel.calls.length, before)
        compare(order(view), "cabde")
    }

    function test_mouseDrag() {
        const view = makeView()
        const alpha = rowNamed(view, "Alpha")
        const delta = rowNamed(view, "Delta")
        // Coordinates of the view: the dragged row moves under the pointer.
        const start = alpha.mapToItem(view, 400, alpha.height / 2)
        const target = delta.mapToItem(view, 400, delta.height * 3 / 4)
        mousePress(view, start.x, start.y)
        for (let step = 1; step <= 10; ++step) {
            mouseMove(view, start.x, start.y + (target.y - start.y) * step / 10)
            wait(0) // the drag reaches the drop areas from the event loop
        }
        verify(view.dragActive)
        // The row lands where the marker line shows it: above or below Delta.
        const upper = findChild(delta, "dropUpper").containsDrag
        verify(upper !== findChild(delta, "dropLower").containsDrag)
        mouseRelease(view, target.x, target.y)
        tryCompare(view, "dragActive", false)
        const expected = upper ? "bcade" : "bcdae"
        tryVerify(() => test.order(view) === expected)
        compare(order(view), expected)
        verify(!view.doricoModel.doricoEndpoints.get(3).enabled) // a drag is no click
    }

    function test_save_data() {
        return [
            { tag: "new name", exists: false, answer: "", result: true, saves: 1, saved: true },
            { tag: "overwrite", exists: true, answer: "accept", result: true, saves: 1, saved: true },
            { tag: "cancel", exists: true, answer: "decline", result: true, saves: 0, saved: false },
            { tag: "refused by the model", exists: false, answer: "", result: false, saves: 1, saved: false },
        ]
    }
    function test_save(data) {
        const view = makeView()
        view.doricoModel.exists = data.exists
        view.doricoModel.saveResult = data.result
        const button = findChild(view, "saveButton")
        mouseClick(button)
        if (data.exists) {
            compare(popups.shown.length, 1)
            compare(popups.shown[0].message, "A playback template with that name already exists. Do you want do overwrite it?")
            compare(popups.shown[0].acceptText, "Overwrite")
            compare(popups.shown[0].declineText, "Cancel")
            if (data.answer === "accept")
                popups.shown[0].onAccepted()
        }
        compare(view.doricoModel.calls.filter(c => c === "save").length, data.saves)
        if (!data.saved) {
            compare(button.text, "Save Template")
            verify(button.enabled)
            return
        }
        compare(button.text, "Saving...")
        verify(!button.enabled)
        tryCompare(button, "text", "Saved!", 5000)
        tryCompare(button, "text", "Save Template", 5000)
        verify(button.enabled)
    }

    function test_fieldsAndPresets() {
        const view = makeView()
        const name = findChild(view, "nameField")
        name.forceActiveFocus()
        name.selectAll()
        keyClick(Qt.Key_Z)
        compare(view.doricoModel.currentDoricoPreset, "z")
        view.doricoPresetCB.currentIndex = 1
        verify(view.doricoModel.calls.indexOf("load XQJ Second") >= 0)
        mouseClick(findChild(view, "deleteButton"))
        compare(popups.shown[popups.shown.length - 1].message, "delete")
    }
}
