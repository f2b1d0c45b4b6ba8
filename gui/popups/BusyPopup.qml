import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// Shown while long work runs; "Cancel" (or Escape) closes it and asks the scans to stop.
DialogFrame {
    id: popup
    property string message: qsTr("Scanning...")
    signal cancelRequested()

    width: 320
    closePolicy: Popup.NoAutoClose
    padding: Style.margin
    title: Logic.plainText(message)
    onClosed: message = qsTr("Scanning...")

    function cancel() {
        popup.close()
        popup.cancelRequested()
    }

    contentItem: ColumnLayout {
        spacing: Style.margin
        Keys.onEscapePressed: popup.cancel()
        CustomBusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: popup.visible
            Accessible.name: popup.title
        }
        Label {
            Layout.fillWidth: true
            text: popup.message
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
            Accessible.role: Accessible.StaticText
            Accessible.name: popup.title
        }
        FlatButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Cancel")
            focus: true
            onClicked: popup.cancel()
        }
    }
}
