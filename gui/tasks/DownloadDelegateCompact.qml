import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// A task shown inside a product page: percentage, transfer figures, progress bar and the
// status text, with pause/resume, retry and stop.
ColumnLayout {
    id: row
    property var downloadInfo: null
    property var utils: null
    property bool speedInBits: false
    readonly property bool transfer: downloadInfo !== null && (downloadInfo.downloadType === 0 || downloadInfo.downloadType === 1)
    readonly property bool finished: downloadInfo !== null && downloadInfo.downloadStatus === 13
    readonly property bool cancelled: downloadInfo !== null && downloadInfo.downloadStatus === 14
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        spacing: Style.spacing
        Label {
            text: row.downloadInfo ? Math.floor(row.downloadInfo.progress * 100) + " %" : ""
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        Label {
            Layout.fillWidth: true
            visible: row.transfer && row.downloadInfo.running
            elide: Text.ElideRight
            text: !row.downloadInfo ? "" : row.downloadInfo.sizeFrom + " / " + row.downloadInfo.sizeTo
                  + (row.utils ? "   " + row.utils.formatTime(row.downloadInfo.timeLeft) + "   "
                                 + row.utils.formatSpeed(row.downloadInfo.speed, row.speedInBits) : "")
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
        Item { Layout.fillWidth: !(row.transfer && row.downloadInfo.running) }
        IconButton {
            visible: row.transfer && row.downloadInfo.running && !row.cancelled
            iconBase: row.downloadInfo && row.downloadInfo.paused ? "qrc:/img/icons/play" : "qrc:/img/icons/pause"
            iconSize: 16
            text: row.downloadInfo && row.downloadInfo.paused ? qsTr("Resume") : qsTr("Pause")
            onClicked: row.downloadInfo.paused ? row.downloadInfo.resume() : row.downloadInfo.pause()
        }
        IconButton {
            visible: row.cancelled && row.downloadInfo.retryPossible
            iconBase: "qrc:/img/icons/retry"
            iconSize: 16
            text: qsTr("Retry")
            onClicked: row.downloadInfo.retry()
        }
        IconButton {
            visible: row.downloadInfo !== null && row.downloadInfo.running
            iconBase: "qrc:/img/icons/close"
            iconSize: 16
            text: qsTr("Cancel")
            ToolTip.text: qsTr("Cancelling will delete any already downloaded data.")
            onClicked: row.downloadInfo.stop()
        }
    }
    ProgressBar {
        id: bar
        Layout.fillWidth: true
        from: 0
        to: 1
        value: row.downloadInfo ? row.downloadInfo.progress : 0
        indeterminate: value === 0 && row.downloadInfo !== null && row.downloadInfo.running
        background: Rectangle {
            implicitHeight: 8
            radius: 4
            color: Style.backgroundColorDark
        }
        contentItem: Item {
            implicitHeight: 8
            Rectangle {
                id: fill
                width: bar.indeterminate ? parent.width * 0.25 : bar.visualPosition * parent.width
                height: parent.height
                radius: 4
                color: row.finished ? Style.statusColorGreen : (row.cancelled ? Style.statusColorOrange : Style.primaryColor)
                SequentialAnimation on x {
                    running: bar.indeterminate && bar.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: bar.width * 0.75; duration: 3000 }
                    NumberAnimation { from: bar.width * 0.75; to: 0; duration: 3000 }
                    onRunningChanged: if (!running) fill.x = 0
                }
            }
        }
    }
    Label {
        Layout.fillWidth: true
        text: row.downloadInfo ? row.downloadInfo.statusText : ""
        elide: Text.ElideRight
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeSmall
    }
}
