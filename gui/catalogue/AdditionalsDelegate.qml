import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "CatalogueLogic.js" as Logic

// One additional download: name (rich text), version, date, size and one button that follows
// the file's download task: "Download", "Downloading..." with its progress ("Cancel" while
// hovered) or "Open Folder" once it is done.
Item {
    id: row
    property AdditionalsObject additional: null
    property bool collapsed: false
    readonly property DownloadWrapper task: additional ? additional.additionalDownload as DownloadWrapper : null
    readonly property bool running: task !== null && task.running
    readonly property bool finished: task !== null && task.downloadStatus === Logic.Status.Finished
    // A JavaScript map: { text, action, progress }.
    readonly property var button: Logic.additionalButton(running, action.hovered, finished)

    implicitHeight: collapsed ? 0 : 55
    height: implicitHeight
    visible: !collapsed

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: Style.cornerRadius
        color: Style.surfaceColor
        border.color: Style.borderColor

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Style.margin
            anchors.rightMargin: Style.spacing
            spacing: Style.margin
            Label {
                Layout.fillWidth: true
                text: row.additional ? row.additional.name : ""
                textFormat: Text.StyledText
                elide: Text.ElideRight
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeLarge
            }
            Label {
                visible: text.length > 0
                Layout.preferredWidth: visible ? 80 : 0
                text: row.additional ? row.additional.versionString : ""
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                Layout.preferredWidth: 90
                text: row.additional ? row.additional.changeDate : ""
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                Layout.preferredWidth: 80
                text: row.additional ? row.additional.fileSize : ""
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeNormal
            }
            RectangleButton {
                id: action
                objectName: "additionalButton"
                Layout.preferredWidth: 150
                implicitHeight: 34
                text: row.button.text
                Accessible.name: text + " " + (row.additional ? String(row.additional.name || "").replace(/<[^>]*>/g, "") : "")
                fillColor: row.finished ? Style.statusColorGreen : Style.primaryColor
                onClicked: {
                    if (row.button.action === "stop")
                        row.task.stop()
                    else if (row.button.action === "open")
                        row.task.openDestination()
                    else if (row.button.action === "start")
                        row.additional.startAdditionalDownload()
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    height: 3
                    radius: 1.5
                    visible: row.button.progress
                    width: parent.width * (row.task ? Math.max(0, Math.min(1, row.task.progress)) : 0)
                    color: Style.statusColorGreen
                }
            }
        }
    }
}
