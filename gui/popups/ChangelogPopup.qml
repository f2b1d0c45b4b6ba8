import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// A changelog as rich text with a "Close" button.
DialogFrame {
    id: popup
    property string text
    width: 640
    height: 480

    contentItem: ColumnLayout {
        spacing: Style.margin
        RichTextArea {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: popup.text
        }
        RectangleButton {
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: popup.close()
        }
    }
}
