import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui
import Orvane
import "TaskLogic.js" as Logic

// The bulk panel shown in place of the downloads view while the products view is in bulk
// mode: the folders the chosen action needs with the space required and available, the action
// button (enabled only while nothing stands in the way), the refusal and the selection count.
Rectangle {
    id: panel
    property DownloadModel downloadModel: null
    // Whether a path is an existing folder, for the folder chooser (the program's "utils").
    property Utils checks: null
    readonly property int bulkTask: downloadModel ? downloadModel.bulkTask : 0
    readonly property string bulkStatus: downloadModel ? downloadModel.bulkStatus : ""
    readonly property alias actionButton: action

    signal leaveBulkMode()
    signal openDownloads()

    function actionLabel(task) {
        switch (task) {
        case DownloadModel.BulkInstall: return qsTr("Install")
        case DownloadModel.BulkDownload: return qsTr("Download")
        case DownloadModel.BulkUninstall: return qsTr("Uninstall")
        case DownloadModel.BulkMove: return qsTr("Move")
        case DownloadModel.BulkCopy: return qsTr("Copy")
        }
        return ""
    }
    function contentTitle(task) {
        return task === DownloadModel.BulkMove || task === DownloadModel.BulkCopy ? qsTr("Target Location:") : qsTr("Content Location:")
    }
    function contentSizeLabel(task) {
        return task === DownloadModel.BulkUninstall ? qsTr("Freed up space (Content): ") : qsTr("Required: ", "Space on Drive")
    }
    function softwareSizeLabel(task) {
        return task === DownloadModel.BulkUninstall ? qsTr("Freed up space (Software): ") : qsTr("Required: ", "Space on Drive")
    }
    function run() {
        if (!downloadModel || !Logic.actionEnabled(bulkStatus))
            return
        downloadModel.startBulkTask()
        leaveBulkMode()
        openDownloads()
    }
    function choose(location, folder) {
        location.pathUrl = folder
        downloadModel.checkBulkTaskPossible()
    }

    color: Style.backgroundColorDark
    Rectangle { width: parent.width; height: 1; color: Style.dividerColor }

    component LocationRow: RowLayout {
        id: locationRow
        property string title
        property StorageObject location: null
        property string sizeLabel
        property string sizeText
        property string chooserTitle
        // The "Change" button's text, translated for the row's own path.
        property string changeText
        property bool changeable: true
        spacing: Style.margin
        Label {
            Layout.preferredWidth: 170
            text: locationRow.title
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        Label {
            Layout.fillWidth: true
            text: locationRow.location && locationRow.location.pathString.length > 0 ? locationRow.location.pathString : qsTr("Not set")
            elide: Text.ElideMiddle
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeNormal
        }
        FlatButton {
            visible: locationRow.changeable
            text: locationRow.changeText
            Accessible.name: locationRow.chooserTitle
            onClicked: {
                dialog.title = locationRow.chooserTitle
                dialog.target = locationRow.location
                dialog.open()
            }
        }
        Label {
            text: locationRow.sizeLabel + locationRow.sizeText
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        Label {
            text: qsTr("Available: ", "Space on drive") + (locationRow.location ? locationRow.location.freeSpaceString : "")
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeNormal
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.spacing
        spacing: 4

        LocationRow {
            objectName: "downloadRow"
            Layout.fillWidth: true
            visible: Logic.downloadRowVisible(panel.bulkTask)
            title: qsTr("Download Location:")
            location: panel.downloadModel ? panel.downloadModel.downloadLocation : null
            sizeLabel: qsTr("Required: ", "Space on Drive")
            sizeText: panel.downloadModel ? panel.downloadModel.bulkDownloadSizeNeeded : ""
            chooserTitle: qsTr("Select new download location:")
            changeText: qsTr("Change", "Change download path")
        }
        LocationRow {
            objectName: "contentRow"
            Layout.fillWidth: true
            visible: Logic.contentRowVisible(panel.bulkTask)
            title: panel.contentTitle(panel.bulkTask)
            location: panel.downloadModel ? panel.downloadModel.libraryLocation : null
            sizeLabel: panel.contentSizeLabel(panel.bulkTask)
            sizeText: panel.downloadModel ? panel.downloadModel.bulkInstallSizeNeededLibs : ""
            chooserTitle: qsTr("Select new content location:")
            changeText: qsTr("Change", "Change install path")
        }
        LocationRow {
            objectName: "applicationsRow"
            Layout.fillWidth: true
            visible: Logic.applicationsRowVisible(panel.bulkTask)
            changeable: false
            title: qsTr("Applications Location:")
            location: panel.downloadModel ? panel.downloadModel.applicationLocation : null
            sizeLabel: panel.softwareSizeLabel(panel.bulkTask)
            sizeText: panel.downloadModel ? panel.downloadModel.bulkInstallSizeNeededSoft : ""
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.margin
            RectangleButton {
                id: action
                objectName: "bulkAction"
                Layout.preferredWidth: Math.max(120, implicitWidth)
                text: panel.actionLabel(panel.bulkTask)
                enabled: Logic.actionEnabled(panel.bulkStatus)
                onClicked: panel.run()
            }
            FlatButton {
                objectName: "bulkCancel"
                text: qsTr("Cancel")
                onClicked: panel.leaveBulkMode()
            }
            Label {
                objectName: "bulkStatus"
                Layout.fillWidth: true
                text: panel.bulkStatus
                visible: text.length > 0
                color: Style.statusColorOrange
                elide: Text.ElideRight
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                objectName: "bulkCount"
                text: panel.downloadModel ? panel.downloadModel.bulkSelectedCount : ""
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
        }
    }

    FolderChooser {
        id: dialog
        property StorageObject target: null
        parent: Overlay.overlay
        checks: panel.checks
        startFolder: target ? target.pathUrl : ""
        onAccepted: if (target) panel.choose(target, selectedFolder)
    }
}
