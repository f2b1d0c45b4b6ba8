import QtQuick
import gui
import "GuideSteps.js" as Steps

// The first-start tour over the whole window; the arrow keys move through it too.
Item {
    id: guide
    readonly property var steps: Steps.steps()
    property int index: 0
    signal openTaskView()
    signal closeTaskView()
    signal openSettings()

    visible: false
    focus: visible

    function start() {
        index = 0
        visible = true
        forceActiveFocus()
    }
    function hide() {
        if (visible && index === 7)
            closeTaskView()
        visible = false
    }
    function go(direction) {
        const result = Steps.move(index, direction, steps.length)
        for (const action of result.actions) {
            if (action === "openTaskView")
                guide.openTaskView()
            else if (action === "closeTaskView")
                guide.closeTaskView()
            else if (action === "openSettings")
                guide.openSettings()
        }
        index = result.index
    }

    Keys.onLeftPressed: if (Steps.previousVisible(index)) go(-1)
    Keys.onRightPressed: go(1)

    // Clicks outside the box do not reach the window below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    FirstStartPopup {
        readonly property var step: guide.steps[guide.index]
        x: Math.min(guide.width - width - Style.margin, Math.max(Style.margin, step.x * guide.width - (step.side === "" ? width / 2 : 0)))
        y: Math.min(guide.height - height - Style.margin, Math.max(Style.margin, step.y * guide.height - (step.side === "" ? height / 2 : 0)))
        text: step.text
        side: step.side
        previousVisible: Steps.previousVisible(guide.index)
        skipVisible: Steps.skipVisible(guide.index, guide.steps.length)
        onPrevious: guide.go(-1)
        onNext: guide.go(1)
        onSkip: guide.openSettings()
    }
}
