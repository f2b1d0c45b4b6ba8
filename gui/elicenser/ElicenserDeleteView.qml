import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "ElicenserLogic.js" as Logic

// How far the deletion of old-format library folders is; closes through its button once done.
DialogFrame {
    id: view
    // The deletion task (ElicenserLibUninstaller).
    property ElicenserLibUninstaller task: null
    readonly property bool finished: task !== null && Logic.deletionFinished(task.downloadStatus)

    width: 500
    height: 150
    padding: 20
    closePolicy: Popup.NoAutoClose
    title: qsTr("Deletion progress")

    contentItem: ColumnLayout {
        spacing: Style.spacing
        ProgressBar {
            id: bar
            objectName: "progressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: view.task ? view.task.progress : 0
            Accessible.name: qsTr("Deletion progress")
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Style.surfaceColor
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: view.finished ? Style.statusColorGreen : Style.primaryColor
                }
            }
        }
        Label {
            objectName: "statusLabel"
            Layout.fillWidth: true
            text: view.task ? view.task.statusText : ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        Item { Layout.fillHeight: true }
        RectangleButton {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignRight
            visible: view.finished
            text: qsTr("Close")
            onClicked: view.close()
        }
    }
}
