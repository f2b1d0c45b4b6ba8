import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// Shown while long work runs; "Cancel" closes it and asks the scans to stop.
Popup {
    id: popup
    property string message: qsTr("Scanning...")
    signal cancelRequested()

    width: 320
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: Style.margin
    onClosed: message = qsTr("Scanning...")

    background: Rectangle {
        color: Style.backgroundColor
        radius: Style.cornerRadius
        border.color: Style.borderColor
    }
    Overlay.modal: Rectangle { color: Style.shadeColor }

    contentItem: ColumnLayout {
        spacing: Style.margin
        CustomBusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: popup.visible
        }
        Text {
            Layout.fillWidth: true
            text: popup.message
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
        }
        FlatButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Cancel")
            onClicked: {
                popup.close()
                popup.cancelRequested()
            }
        }
    }
}
