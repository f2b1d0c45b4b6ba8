import QtQuick
import QtQuick.Controls
import gui

// A page whose view is not there yet.
Item {
    property string title
    Label {
        anchors.centerIn: parent
        text: parent.title
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.headerSize2
    }
}
