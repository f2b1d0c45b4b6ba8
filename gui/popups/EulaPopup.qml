import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// The licence agreement; accepting it is required to use the program, so only its buttons
// close it.
DialogFrame {
    id: popup
    property string text
    signal declined()
    width: 800
    height: 600
    closePolicy: Popup.NoAutoClose
    title: Logic.titleOf(text)

    contentItem: ColumnLayout {
        spacing: Style.margin
        RichTextArea {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: popup.text
            scrollBarAlwaysOn: true
            // Rich text when the licence is marked up, its own line breaks otherwise.
            textFormat: TextEdit.AutoText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Style.spacing
            FlatButton {
                text: qsTr("Close App")
                onClicked: { popup.close(); popup.declined() }
            }
            RectangleButton {
                text: qsTr("Accept")
                onClicked: popup.accept()
            }
        }
    }
}
