import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui
import "TaskLogic.js" as Logic

// A task shown inside a product page: percentage, transfer figures, progress bar and the
// status text, with pause/play, retry and close.
ColumnLayout {
    id: row
    property DownloadWrapper downloadInfo: null
    property Utils utils: null
    property DownloadModel downloadModel: null
    property bool speedInBits: downloadModel ? downloadModel.speedDisplayMbit === true : false
    readonly property int taskType: downloadInfo ? downloadInfo.downloadType : -1
    readonly property int taskStatus: downloadInfo ? downloadInfo.downloadStatus : 0
    readonly property bool taskRunning: downloadInfo ? downloadInfo.running : false
    // A library download also counts its servers.
    readonly property TorrentDownload torrent: downloadInfo as TorrentDownload
    readonly property bool details: Logic.detailsVisible(taskRunning, false, taskStatus)
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        spacing: Style.spacing
        Label {
            objectName: "percent"
            text: row.downloadInfo ? Logic.percentText(row.downloadInfo.progress) : ""
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        Label {
            id: figures
            objectName: "transferFigures"
            Layout.fillWidth: true
            visible: row.details && Logic.isTransfer(row.taskType)
            elide: Text.ElideRight
            text: !row.downloadInfo ? "" : row.downloadInfo.sizeFrom + " / " + row.downloadInfo.sizeTo
                  + (row.utils ? "   " + row.utils.formatTime(row.downloadInfo.timeLeft) + "   "
                                 + row.utils.formatSpeed(row.downloadInfo.speed, row.speedInBits) : "")
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
            HoverHandler { id: figuresHover }
            ToolTip.visible: figuresHover.hovered && ToolTip.text.length > 0
            ToolTip.text: row.torrent ? qsTr("Server: ") + row.torrent.seederCount : ""
        }
        Item { Layout.fillWidth: !figures.visible }
        TaskButtons {
            task: row.downloadInfo
            onRemoveRequested: objectId => { if (row.downloadModel) row.downloadModel.removeDownloadFromList(objectId) }
        }
    }
    TaskProgressBar {
        Layout.fillWidth: true
        task: row.downloadInfo
    }
    Label {
        objectName: "statusLine"
        Layout.fillWidth: true
        text: row.downloadInfo ? row.downloadInfo.statusText : ""
        elide: Text.ElideRight
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeSmall
    }
}
