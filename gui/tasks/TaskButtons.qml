import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "TaskLogic.js" as Logic

// Pause/play, retry and close of one task.
RowLayout {
    id: buttons
    property DownloadWrapper task: null
    // A task that no longer runs was closed: it leaves the list.
    signal removeRequested(string objectId)
    readonly property int taskType: task ? task.downloadType : -1
    readonly property int taskStatus: task ? task.downloadStatus : 0
    readonly property bool taskRunning: task ? task.running : false
    spacing: 2

    IconButton {
        id: pause
        objectName: "pauseButton"
        visible: Logic.pauseVisible(buttons.taskType, buttons.taskRunning, buttons.taskStatus)
        enabled: visible
        checkable: true
        checked: buttons.task ? buttons.task.paused : false
        iconBase: checked ? "qrc:/img/icons/play" : "qrc:/img/icons/pause"
        iconSize: 16
        text: checked ? qsTr("Resume") : qsTr("Pause")
        onToggled: {
            if (checked)
                buttons.task.pause()
            else
                buttons.task.resume()
            checked = Qt.binding(() => buttons.task ? buttons.task.paused : false)
        }
    }
    IconButton {
        objectName: "retryButton"
        visible: buttons.task !== null && Logic.retryVisible(buttons.taskStatus, buttons.task.retryPossible)
        iconBase: "qrc:/img/icons/retry"
        iconSize: 16
        text: qsTr("Retry")
        onClicked: buttons.task.retry()
    }
    IconButton {
        objectName: "closeButton"
        visible: buttons.task !== null && Logic.closeVisible(buttons.taskType, buttons.taskStatus)
        iconBase: "qrc:/img/icons/close"
        iconSize: 16
        text: buttons.taskRunning ? qsTr("Cancel") : qsTr("Remove from list")
        ToolTip.text: Logic.cancelWarning(buttons.taskType, buttons.taskRunning)
                      ? qsTr("Cancelling will delete any already downloaded data.") : ""
        onClicked: {
            if (Logic.closeAction(buttons.taskRunning) === "stop")
                buttons.task.stop()
            else
                buttons.removeRequested(buttons.task.objectID)
        }
    }
}
