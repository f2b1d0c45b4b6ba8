import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "TaskLogic.js" as Logic

// A task's progress, 12 pixels high: a moving block while the progress of a task that has not
// ended is exactly 0, green once finished, orange once cancelled (and it keeps that colour),
// else the accent colour.
ProgressBar {
    id: bar
    property DownloadWrapper task: null
    readonly property real taskProgress: task ? task.progress : 0
    property string colour: "accent"
    readonly property int taskStatus: task ? task.downloadStatus : 0
    onTaskStatusChanged: colour = Logic.barColour(taskStatus, colour)
    onTaskChanged: colour = Logic.barColour(taskStatus, "accent")
    Component.onCompleted: colour = Logic.barColour(taskStatus, colour)

    from: 0
    to: 1
    value: taskProgress
    indeterminate: Logic.indeterminate(taskProgress, taskStatus)
    implicitHeight: 12
    Accessible.name: task ? Logic.percentText(taskProgress) : ""

    background: Rectangle {
        implicitHeight: 12
        radius: 6
        color: Style.backgroundColorDark
    }
    contentItem: Item {
        implicitHeight: 12
        clip: true
        Rectangle {
            id: fill
            objectName: "progressFill"
            width: bar.indeterminate ? parent.width * 0.2 : bar.visualPosition * parent.width
            height: parent.height
            radius: 6
            color: bar.colour === "green" ? Style.statusColorGreen
                 : bar.colour === "orange" ? Style.statusColorOrange : Style.primaryColor
            SequentialAnimation on x {
                id: sweep
                running: bar.indeterminate && bar.visible
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: bar.width * 0.8; duration: 3000; easing.type: Easing.InOutQuad }
                NumberAnimation { from: bar.width * 0.8; to: 0; duration: 3000; easing.type: Easing.InOutQuad }
                onRunningChanged: if (!running) fill.x = 0
            }
        }
    }
}
