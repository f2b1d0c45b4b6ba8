import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// One step of the tour: a box with its text, a marker on one side and the tour's buttons.
// Tab and Shift+Tab go round its buttons only.
FocusScope {
    id: box
    property string text
    property string side
    // Where along its side the marker stands (pixels from the box's left or top edge);
    // -1 puts it in the middle of a horizontal side or near the top of a vertical one.
    property real markerAt: -1
    property bool previousVisible: true
    property bool skipVisible: true
    signal previous()
    signal skip()
    signal next()

    width: 380
    height: column.implicitHeight + 2 * Style.margin
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("Tour")
    Accessible.description: Logic.plainText(text)

    // Tab stays inside the box.
    function cycle(forward) {
        const buttons = []
        let at = -1
        for (const button of [previousButton, skipButton, nextButton]) {
            if (!button.visible)
                continue
            if (button.activeFocus)
                at = buttons.length
            buttons.push(button)
        }
        const next = (at + (forward ? 1 : buttons.length - 1)) % buttons.length
        buttons[at < 0 ? buttons.length - 1 : next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    Keys.onTabPressed: cycle(true)
    Keys.onBacktabPressed: cycle(false)

    Rectangle {
        anchors.fill: parent
        radius: Style.cornerRadius
        color: Style.backgroundColorDark
        border.color: Style.primaryColor
    }
    // The marker: a small rotated square on the chosen side.
    Rectangle {
        visible: box.side.length > 0
        width: 14
        height: 14
        rotation: 45
        color: Style.backgroundColorDark
        border.color: Style.primaryColor
        z: -1
        readonly property real along: box.side === "top" || box.side === "bottom"
                                      ? Math.max(8, Math.min(box.width - 22, box.markerAt < 0 ? box.width / 2 - 7 : box.markerAt - 7))
                                      : Math.max(8, Math.min(box.height - 22, box.markerAt < 0 ? Style.margin + 4 : box.markerAt - 7))
        x: box.side === "left" ? -7 : (box.side === "right" ? box.width - 7 : along)
        y: box.side === "top" ? -7 : (box.side === "bottom" ? box.height - 7 : along)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.margin
        Label {
            Layout.fillWidth: true
            text: box.text
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            lineHeight: 1.15
            Accessible.role: Accessible.StaticText
            Accessible.name: Logic.plainText(box.text)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            FlatButton {
                id: previousButton
                visible: box.previousVisible
                text: qsTr("Previous")
                onClicked: box.previous()
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                id: skipButton
                visible: box.skipVisible
                text: qsTr("Skip", "Skip entire tour")
                onClicked: box.skip()
            }
            RectangleButton {
                id: nextButton
                objectName: "tourNext"
                text: qsTr("Next")
                focus: true
                onClicked: box.next()
            }
        }
    }
}
