import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// One location of a product page: its label, the folder (or a note in its place) with a
// "Change" button, and the space the selection needs beside the space available there.
ColumnLayout {
    id: block
    property string label
    property string path
    property string note
    property bool changeVisible: true
    property bool changeEnabled: true
    property string requiredText
    property bool requiredVisible: true
    property string availableText
    property bool availableVisible: true
    signal changeRequested()
    spacing: 2

    Label {
        text: block.label
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeSmall
        font.letterSpacing: Style.headlineSpacing
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Style.spacing
        TooltipLabel {
            Layout.fillWidth: true
            text: block.note.length > 0 ? block.note : block.path
            wrapMode: block.note.length > 0 ? Text.Wrap : Text.NoWrap
            maximumLineCount: block.note.length > 0 ? 3 : 1
        }
        FlatButton {
            visible: block.changeVisible && block.note.length === 0
            enabled: block.changeEnabled
            text: qsTr("Change")
            Accessible.name: qsTr("Change") + " " + block.label
            onClicked: block.changeRequested()
        }
    }
    RowLayout {
        spacing: Style.margin
        Label {
            visible: block.requiredVisible
            text: qsTr("Required: ") + block.requiredText
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
        Label {
            visible: block.availableVisible
            text: qsTr("Available: ") + block.availableText
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
    }
}
