import QtQuick
import gui
import "GuideSteps.js" as Steps

// The first-start tour over the whole window; the arrow keys move through it too, Tab stays
// on its buttons and Escape ends it as "Skip" does. Each step's box stands beside the part
// of the window it explains (the main view's guideTarget(name) gives that item), so it never
// covers it.
Item {
    id: guide
    // The steps as GuideSteps.js gives them: an array of maps { text, target, x, y, side }.
    readonly property var steps: Steps.steps()
    property int index: 0
    // What has the parts the steps explain: guideTarget(name) gives the item or null.
    property MainView mainView: null
    // The part the box stands beside now; it moves along when the part is laid out anew.
    property Item target: null
    Connections {
        target: guide.target
        function onXChanged() { if (guide.visible) guide.place() }
        function onYChanged() { if (guide.visible) guide.place() }
        function onWidthChanged() { if (guide.visible) guide.place() }
        function onHeightChanged() { if (guide.visible) guide.place() }
    }
    signal openTaskView()
    signal closeTaskView()
    signal openSettings()

    visible: false
    focus: visible

    function start() {
        index = 0
        visible = true
        box.forceActiveFocus(Qt.TabFocusReason)
        place()
    }
    function hide() {
        if (visible && index === 7)
            closeTaskView()
        visible = false
    }
    // The tour ends and the settings take over (from "Skip", Escape or the last "Next").
    function finish() {
        hide()
        openSettings()
    }
    function go(direction) {
        const result = Steps.move(index, direction, steps.length)
        let settings = false
        for (const action of result.actions) {
            if (action === "openTaskView")
                guide.openTaskView()
            else if (action === "closeTaskView")
                guide.closeTaskView()
            else if (action === "openSettings")
                settings = true
        }
        index = result.index
        if (settings)
            finish()
        else
            Qt.callLater(place)
    }
    // Puts the box beside the step's target, with its marker pointing at it.
    function place() {
        const step = steps[index]
        target = step.target.length > 0 && mainView ? mainView.guideTarget(step.target) : null
        const rect = target && target.visible && target.width > 0
                     ? target.mapToItem(guide, 0, 0, target.width, target.height) : null
        const at = Steps.place(step, rect, box.width, box.height, { width: guide.width, height: guide.height }, Style.margin)
        box.x = at.x
        box.y = at.y
        box.markerAt = !rect ? -1
                     : step.side === "top" || step.side === "bottom" ? rect.x + rect.width / 2 - at.x
                     : rect.y + rect.height / 2 - at.y
    }

    onWidthChanged: if (visible) place()
    onHeightChanged: if (visible) place()
    Keys.onLeftPressed: if (Steps.previousVisible(index)) go(-1)
    Keys.onRightPressed: go(1)
    Keys.onEscapePressed: finish()

    // Clicks outside the box do not reach the window below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    FirstStartPopup {
        id: box
        // One map of the steps array.
        readonly property var step: guide.steps[guide.index]
        text: step.text
        side: step.side
        previousVisible: Steps.previousVisible(guide.index)
        skipVisible: Steps.skipVisible(guide.index, guide.steps.length)
        onHeightChanged: if (guide.visible) guide.place()
        onPrevious: guide.go(-1)
        onNext: guide.go(1)
        onSkip: guide.finish()
    }
}
