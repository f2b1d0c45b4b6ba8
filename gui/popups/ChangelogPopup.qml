import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// A changelog as rich text with a "Close" button; named by its first line unless given a title.
DialogFrame {
    id: popup
    property string text
    width: 640
    height: 480
    title: Logic.titleOf(text)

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
