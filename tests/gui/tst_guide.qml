import QtQuick
import QtTest
import gui
import "qrc:/gui/gui/guide/GuideSteps.js" as Steps

// The first-start tour over stand-ins for the parts it explains: each box beside its part,
// never over it; Skip and Escape end the tour before the settings open; Tab stays on the
// tour's buttons; the text is there for assistive technology.
TestCase {
    id: test
    name: "FirstStartGuide"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    // Where the main view has these parts at 1280 x 720.
    readonly property var parts: ({
        menu: Qt.rect(16, 16, 36, 36), filters: Qt.rect(16, 150, 200, 36), pages: Qt.rect(16, 300, 200, 36),
        bulk: Qt.rect(1000, 70, 240, 40), search: Qt.rect(260, 16, 320, 32), progress: Qt.rect(248, 650, 120, 40),
        taskList: Qt.rect(248, 120, 1020, 520), grid: Qt.rect(248, 110, 1020, 520)
    })
    Repeater {
        id: stand
        model: Object.keys(test.parts)
        delegate: Item {
            required property string modelData
            x: test.parts[modelData].x
            y: test.parts[modelData].y
            width: test.parts[modelData].width
            height: test.parts[modelData].height
        }
    }
    function part(name) {
        const names = Object.keys(parts)
        const at = names.indexOf(name)
        return at >= 0 ? stand.itemAt(at) : null
    }

    FirstStartGuide {
        id: guide
        anchors.fill: parent
        mainView: MainView { function guideTarget(name) { return test.part(name) } }
    }
    SignalSpy { id: settings; target: guide; signalName: "openSettings" }

    function init() {
        settings.clear()
        guide.start()
    }
    function box() { return guide.children[guide.children.length - 1] }

    function test_boxesStandBesideTheirParts() {
        for (let i = 0; i < guide.steps.length; ++i) {
            guide.index = i
            guide.place()
            const step = guide.steps[i]
            const b = box()
            verify(b.x >= 0 && b.y >= 0 && b.x + b.width <= test.width && b.y + b.height <= test.height, "step " + (i + 1))
            if (step.target.length === 0 || step.side.length === 0)
                continue
            const r = parts[step.target]
            const overlaps = b.x < r.x + r.width && r.x < b.x + b.width && b.y < r.y + r.height && r.y < b.y + b.height
            verify(!overlaps, "step " + (i + 1) + " covers " + step.target)
        }
    }

    function test_textIsExposed() {
        compare(box().Accessible.role, Accessible.Dialog)
        verify(box().Accessible.description.indexOf("Welcome to your Orvane Raduziver.") === 0)
    }

    // Skip, Escape and the last step's Next end the tour, then the settings open over it.
    function test_endings_data() {
        return [ { tag: "skip", index: 3, key: 0 }, { tag: "escape", index: 3, key: Qt.Key_Escape },
                 { tag: "last next", index: 9, key: Qt.Key_Right } ]
    }
    function test_endings(data) {
        guide.index = data.index
        if (data.key)
            keyClick(data.key)
        else
            box().skip()
        verify(!guide.visible)
        compare(settings.count, 1)
    }

    function test_tabStaysOnTheButtons() {
        guide.index = 4
        for (let i = 0; i < 7; ++i) {
            keyClick(Qt.Key_Tab)
            let focused = Window.activeFocusItem
            while (focused && focused !== box())
                focused = focused.parent
            verify(focused === box(), "Tab left the tour")
        }
        guide.hide()
    }
}
