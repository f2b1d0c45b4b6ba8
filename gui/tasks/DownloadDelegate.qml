import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui
import "TaskLogic.js" as Logic

// One row of the downloads view: the task's name, its figures, progress bar, status, source
// and destination, with pause/play, retry and close.
Rectangle {
    id: row
    property DownloadWrapper task: null
    property Utils utils: null
    property DownloadModel downloadModel: null
    property bool showDetails: false
    property bool speedInBits: false
    // The width all rows give their names: the widest name's.
    property real nameWidth: 350
    readonly property real wantedNameWidth: Math.max(350, name.implicitWidth)
    readonly property int taskType: task ? task.downloadType : -1
    readonly property int taskStatus: task ? task.downloadStatus : 0
    readonly property bool taskRunning: task ? task.running : false
    // A library download also counts its servers.
    readonly property TorrentDownload torrent: task as TorrentDownload
    readonly property bool details: Logic.detailsVisible(taskRunning, showDetails, taskStatus)
    // A look on disk only once an install has finished: it may have deleted its source.
    readonly property bool sourceIsFolder: taskStatus === Logic.Status.Finished && task !== null && utils !== null
                                           && (taskType === Logic.Type.LibInstall || taskType === Logic.Type.SoftInstall)
                                           && String(utils.existingFolderUrl(task.source)).length > 0

    // The task started or stopped (not: the row was given a task).
    signal runningToggled()
    Connections {
        target: row.task
        ignoreUnknownSignals: true
        function onRunningChanged() { row.runningToggled() }
    }

    implicitHeight: content.implicitHeight + 2 * Style.spacing
    radius: Style.cornerRadius
    color: Style.backgroundColor
    Accessible.role: Accessible.ListItem
    Accessible.name: task ? task.downloadName + ", " + task.statusText : ""

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Style.spacing
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.margin
            Label {
                id: name
                Layout.preferredWidth: row.nameWidth
                text: row.task ? row.task.downloadName : ""
                elide: Text.ElideRight
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                objectName: "transferFigures"
                visible: row.details && Logic.isTransfer(row.taskType)
                text: !row.task ? "" : row.task.sizeFrom + " / " + row.task.sizeTo
                      + (row.utils ? "   " + row.utils.formatTime(row.task.timeLeft) + "   "
                                     + row.utils.formatSpeed(row.task.speed, row.speedInBits) : "")
                      + (row.torrent ? "   " + qsTr("Server: ") + row.torrent.seederCount : "")
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeSmall
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "percent"
                visible: row.details
                text: row.task ? Logic.percentText(row.task.progress) : ""
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            TaskButtons {
                task: row.task
                onRemoveRequested: objectId => { if (row.downloadModel) row.downloadModel.removeDownloadFromList(objectId) }
            }
        }
        TaskProgressBar {
            Layout.fillWidth: true
            task: row.task
        }
        Label {
            objectName: "statusLine"
            Layout.fillWidth: true
            visible: row.details
            text: row.task ? row.task.statusText : ""
            elide: Text.ElideRight
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
        Label {
            Layout.fillWidth: true
            visible: row.details && Logic.sourceVisible(row.taskType, row.taskStatus, row.sourceIsFolder)
            text: row.task ? qsTr("From: ", "Source data") + row.task.source : ""
            elide: Text.ElideMiddle
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
        Label {
            Layout.fillWidth: true
            visible: row.details && Logic.destinationVisible(row.taskType)
            text: row.task ? qsTr("To: ", "Target location") + row.task.destination : ""
            elide: Text.ElideMiddle
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
    }
}
