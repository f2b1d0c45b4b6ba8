import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 800
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    title: "Orvane Raduziver"
    color: Style.background

    Label {
        anchors.centerIn: parent
        text: qsTr("Orvane Raduziver") + (typeof winVersionSTR !== "undefined" ? " " + winVersionSTR : "")
        color: Style.foreground
        font.pixelSize: Style.fontSize * 2
    }
}
