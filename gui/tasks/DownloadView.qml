import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ObjectSortFilterModel
import Orvane
import gui
import "TaskLogic.js" as Logic

// The downloads view at the bottom of the window: the overall figures and the speed graph,
// 80 pixels high; with its full view the tools and the task list as well.
Rectangle {
    id: view
    property DownloadModel downloadModel: null
    property Utils utils: null
    property bool fullViewVisible: false
    property bool showDetails: false
    readonly property int taskCount: downloadModel && downloadModel.downloads ? downloadModel.downloads.size : 0
    readonly property int finishedCount: downloadModel ? downloadModel.downloadFinishedCount : 0
    readonly property bool transfersRunning: downloadModel ? downloadModel.speedDisplayRunning : false
    readonly property alias proxy: proxy
    readonly property alias list: list
    readonly property alias toggleButton: toggle
    // The widest task name; every row gives its name this width.
    property real nameWidth: 350

    // Lets the show/hide button pulse three times.
    function flashDetails() { pulse.restart() }

    color: Style.backgroundColorDark
    Rectangle { width: parent.width; height: 1; color: Style.dividerColor }

    Connections {
        target: view.downloadModel
        ignoreUnknownSignals: true
        function onUpdateStatusMessage(message) {
            statusLabel.text = message
            statusLabel.visible = true
            statusTimer.restart()
        }
    }
    Timer {
        id: statusTimer
        interval: 5000
        onTriggered: statusLabel.visible = false
    }

    // Sorting and filtering again once a task started or stopped, outside the task's signal.
    Timer {
        id: resort
        interval: 0
        onTriggered: proxy.invalidate()
    }

    // qmllint disable type
    ObjectSortFilterModel {
        id: proxy
        modelName: "downloads"
        sourceModel: view.downloadModel ? view.downloadModel.downloads : null
        nameFilter: search.text
    }
    // qmllint enable type

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.spacing
        spacing: Style.spacing

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Style.taskStripHeight - 2 * Style.spacing
            Layout.maximumHeight: Style.taskStripHeight - 2 * Style.spacing
            spacing: Style.margin

            FlatButton {
                id: toggle
                objectName: "toggleProgress"
                text: view.fullViewVisible ? qsTr("Hide Progress") : qsTr("Show Progress")
                onClicked: view.fullViewVisible = !view.fullViewVisible
                SequentialAnimation on opacity {
                    id: pulse
                    running: false
                    loops: 3
                    NumberAnimation { to: 0.3; duration: 250 }
                    NumberAnimation { to: 1.0; duration: 250 }
                }
            }
            FlatButton {
                objectName: "detailsButton"
                text: view.fullViewVisible && view.showDetails ? qsTr("Hide Details", "Download details")
                                                              : qsTr("Show Details", "Download details")
                enabled: view.taskCount > 0
                // From the collapsed strip it opens the full view with the details shown.
                onClicked: {
                    if (!view.fullViewVisible) {
                        view.fullViewVisible = true
                        view.showDetails = true
                    } else {
                        view.showDetails = !view.showDetails
                    }
                }
            }
            // The overall figures in three lines: the count, what is left, the speed.
            ColumnLayout {
                Layout.alignment: Qt.AlignVCenter
                spacing: 0
                Label {
                    id: finishedLabel
                    objectName: "finishedCount"
                    text: qsTr("%L1").arg(view.finishedCount) + "/" + qsTr("%L1").arg(view.taskCount)
                    color: Style.textColorWhite
                    font.pixelSize: Style.textSizeLarge
                    SequentialAnimation on opacity {
                        running: view.finishedCount !== view.taskCount
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.4; duration: 800 }
                        NumberAnimation { to: 1.0; duration: 800 }
                        onRunningChanged: if (!running) finishedLabel.opacity = 1
                    }
                }
                Label {
                    objectName: "overallLeft"
                    visible: view.downloadModel !== null && view.downloadModel.overallTimeLeft.length > 0
                    text: view.downloadModel ? view.downloadModel.overallSizeLeft + "   " + view.downloadModel.overallTimeLeft : ""
                    color: Style.textColorWhite
                    opacity: Style.textOpacityMed
                    font.pixelSize: Style.textSizeSmall
                }
                Label {
                    visible: view.downloadModel !== null && view.downloadModel.overallSpeed.length > 0
                    text: view.downloadModel ? view.downloadModel.overallSpeed : ""
                    color: Style.textColorWhite
                    opacity: Style.textOpacityMed
                    font.pixelSize: Style.textSizeSmall
                }
            }
            // The graph's legend beside it, so that no line runs through it.
            ColumnLayout {
                Layout.alignment: Qt.AlignVCenter
                spacing: 0
                Label {
                    text: qsTr("Current Speed", "Download speed")
                    color: Style.statusColorGreen
                    font.pixelSize: Style.textSizeSmall
                }
                Label {
                    text: qsTr("Average Speed", "Download speed")
                    color: Style.statusColorOrange
                    font.pixelSize: Style.textSizeSmall
                }
                Label {
                    visible: view.downloadModel !== null && view.downloadModel.speedLimit > 0
                    text: qsTr("Speed limit active", "Download speed limit activated")
                    color: Style.textColorWhite
                    opacity: Style.textOpacityMed
                    font.pixelSize: Style.textSizeSmall
                }
            }
            SpeedDisplay {
                id: graph
                Layout.fillWidth: true
                Layout.fillHeight: true
                values: view.downloadModel ? view.downloadModel.speedDisplayValues : []
                average: view.downloadModel ? view.downloadModel.speedDisplayAverage : 0
                maximum: view.downloadModel ? view.downloadModel.speedDisplayMax : 0
                averageText: view.downloadModel ? view.downloadModel.speedDisplayAverageFormatted : ""
                running: view.transfersRunning
                Label {
                    id: statusLabel
                    objectName: "statusMessage"
                    anchors.centerIn: parent
                    visible: false
                    color: Style.statusColorGreen
                    font.pixelSize: Style.textSizeNormal
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: view.fullViewVisible
            spacing: Style.spacing
            SearchField {
                id: search
                objectName: "taskSearch"
                Layout.preferredWidth: 240
                placeholderText: qsTr("Search by name...", "Searchbar placeholder")
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                objectName: "clearButton"
                text: qsTr("Clear", "Clear task list")
                enabled: view.taskCount > 0
                onClicked: view.downloadModel.clearDownloadList()
            }
            FlatButton {
                id: pauseAll
                objectName: "pauseAllButton"
                visible: view.transfersRunning
                enabled: view.taskCount > 0
                checkable: true
                text: qsTr("Pause all")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("This only applies to downloads")
                onToggled: checked ? view.downloadModel.pauseAllDownloads() : view.downloadModel.resumeAllDownloads()
            }
            FlatButton {
                objectName: "cancelAllButton"
                visible: view.transfersRunning
                enabled: view.taskCount > 0
                text: qsTr("Cancel all")
                onClicked: view.downloadModel.cancelAllDownloads()
            }
        }

        ListView {
            id: list
            objectName: "taskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.fullViewVisible
            clip: true
            spacing: 10
            model: proxy
            ScrollBar.vertical: CustomScrollBar {}
            // Each new row scrolls the list to its end, once the row is laid out.
            onCountChanged: toEnd.restart()
            Timer {
                id: toEnd
                interval: 0
                onTriggered: list.positionViewAtEnd()
            }
            delegate: DownloadDelegate {
                required property DownloadWrapper object
                width: ListView.view.width
                task: object
                utils: view.utils
                downloadModel: view.downloadModel
                showDetails: view.showDetails
                speedInBits: view.downloadModel ? view.downloadModel.speedDisplayMbit : false
                nameWidth: view.nameWidth
                onWantedNameWidthChanged: if (wantedNameWidth > view.nameWidth) view.nameWidth = wantedNameWidth
                Component.onCompleted: if (wantedNameWidth > view.nameWidth) view.nameWidth = wantedNameWidth
                onRunningToggled: resort.restart()
            }
        }
    }
}
