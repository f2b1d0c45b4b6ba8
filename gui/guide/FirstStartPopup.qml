import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui

// One step of the tour: a box with its text, a marker on one side and the tour's buttons.
Rectangle {
    id: box
    property string text
    property string side
    property bool previousVisible: true
    property bool skipVisible: true
    signal previous()
    signal skip()
    signal next()

    width: 380
    height: column.implicitHeight + 2 * Style.margin
    radius: Style.cornerRadius
    color: Style.backgroundColorDark
    border.color: Style.primaryColor
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("Tour")

    // The marker: a small rotated square on the chosen side.
    Rectangle {
        visible: box.side.length > 0
        width: 14
        height: 14
        rotation: 45
        color: Style.backgroundColorDark
        border.color: Style.primaryColor
        z: -1
        x: box.side === "left" ? -7 : (box.side === "right" ? box.width - 7 : box.width / 2 - 7)
        y: box.side === "top" ? -7 : (box.side === "bottom" ? box.height - 7 : Style.margin + 4)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.margin
        Text {
            Layout.fillWidth: true
            text: box.text
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            lineHeight: 1.15
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            FlatButton {
                visible: box.previousVisible
                text: qsTr("Previous")
                onClicked: box.previous()
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                visible: box.skipVisible
                text: qsTr("Skip", "Skip entire tour")
                onClicked: box.skip()
            }
            RectangleButton {
                text: qsTr("Next")
                onClicked: box.next()
            }
        }
    }
}
