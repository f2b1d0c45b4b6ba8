import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// Who made the program.
ColumnLayout {
    property string version
    spacing: Style.margin

    Label {
        text: "Orvane Raduziver"
        color: Style.textColorWhite
        font.family: Style.nameFontFamily
        font.pixelSize: Style.headerSize2
    }
    Label {
        text: qsTr("Version %1").arg(parent.version)
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeNormal
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Made by the Orvane Raduziver team at XQJ, with Qt, libtorrent, spdlog and the other free software listed in the documentation.")
        wrapMode: Text.Wrap
        color: Style.textColorWhite
        font.pixelSize: Style.textSizeNormal
    }
    Item { Layout.fillHeight: true }
}
