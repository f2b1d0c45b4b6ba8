import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui

// Progress of the program's own update; the user cannot close it.
DialogFrame {
    id: popup
    // The self-update's task (progress 0..100, downloadName).
    property DownloadWrapper progressObject: null
    width: 500
    height: 120
    closePolicy: Popup.NoAutoClose
    title: label.text

    contentItem: ColumnLayout {
        spacing: Style.spacing
        Label {
            id: label
            Layout.fillWidth: true
            text: popup.progressObject ? popup.progressObject.downloadName : qsTr("Updating...")
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            elide: Text.ElideRight
        }
        ProgressBar {
            Layout.fillWidth: true
            from: 0
            to: 100
            value: popup.progressObject ? popup.progressObject.progress : 0
            Accessible.name: label.text
        }
    }
}
