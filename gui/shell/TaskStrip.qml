import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// The task strip at the bottom: the overall progress and speed, and the task list when
// its full view is shown.
Rectangle {
    id: strip
    property var downloadModel: null
    property var checks: null
    property bool fullView: false
    readonly property int taskCount: downloadModel && downloadModel.downloads ? downloadModel.downloads.size : 0

    function flashDetails() { flash.restart() }

    color: Style.backgroundColorDark
    Rectangle { width: parent.width; height: 1; color: Style.dividerColor }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.spacing
        spacing: Style.spacing

        ListView {
            id: tasks
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: strip.fullView
            clip: true
            spacing: 4
            model: strip.downloadModel ? strip.downloadModel.downloads : null
            ScrollBar.vertical: CustomScrollBar {}
            delegate: Rectangle {
                id: row
                required property var object
                width: ListView.view.width
                height: 48
                radius: Style.cornerRadius
                color: Style.backgroundColor
                Accessible.role: Accessible.ListItem
                Accessible.name: row.object.downloadName + ", " + row.object.statusText
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: Style.spacing
                    TooltipLabel { Layout.fillWidth: true; text: row.object.downloadName }
                    Label {
                        text: row.object.statusText
                        color: Style.textColorWhite
                        opacity: Style.textOpacityMed
                        font.pixelSize: Style.textSizeSmall
                    }
                    ProgressBar { Layout.preferredWidth: 160; from: 0; to: 100; value: row.object.progress }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Style.taskStripHeight - 2 * Style.spacing
            spacing: Style.margin
            Label {
                Layout.fillWidth: true
                text: strip.taskCount > 0 ? qsTr("%n task(s)", "", strip.taskCount) : qsTr("No running tasks")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                visible: strip.downloadModel !== null && strip.downloadModel.overallSpeed.length > 0
                text: strip.downloadModel ? strip.downloadModel.overallSpeed : ""
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeNormal
            }
            FlatButton {
                id: details
                text: strip.fullView ? qsTr("Hide Progress") : qsTr("Show Progress")
                onClicked: strip.fullView = !strip.fullView
                SequentialAnimation on opacity {
                    id: flash
                    running: false
                    loops: 3
                    NumberAnimation { to: 0.3; duration: 200 }
                    NumberAnimation { to: 1.0; duration: 200 }
                }
            }
        }
    }
}
