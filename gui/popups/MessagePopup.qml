import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// The generic modal question: a message, an accept and a decline button (hidden when its
// text is empty) and, where wanted, a box for not showing the question again.
Popup {
    id: popup
    property string message
    property string acceptText: qsTr("Ok")
    property string declineText: qsTr("Cancel")
    property string dontShowAgainText: qsTr("Don't ask for confirmation again")
    property bool dontShowAgainVisible: false
    property alias dontShowAgain: box.checked
    property int textFormatting: Text.AutoText

    signal accepted()
    signal declined()
    // Emitted by Qt.openUrlExternally's caller; tests watch it instead of a browser.
    signal linkOpened(string link)

    width: 500
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: Style.margin + 4

    function accept() { popup.accepted(); popup.close() }
    function decline() { popup.declined(); popup.close() }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Style.fadeDuration } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Style.fadeDuration } }
    background: Rectangle {
        color: Style.backgroundColor
        radius: Style.cornerRadius
        border.color: Style.borderColor
    }
    Overlay.modal: Rectangle { color: Style.shadeColor }

    contentItem: ColumnLayout {
        spacing: Style.margin
        Text {
            objectName: "messageText"
            Layout.fillWidth: true
            text: popup.message
            textFormat: popup.textFormatting
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            linkColor: Style.primaryColorVariant
            font.pixelSize: Style.textSizeLarge
            font.letterSpacing: Style.textSpacing
            lineHeight: 1.15
            onLinkActivated: link => {
                if (Logic.isWebLink(link)) {
                    popup.linkOpened(link)
                    Qt.openUrlExternally(link)
                }
            }
            HoverHandler { cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
        }
        StyledCheckBox {
            id: box
            visible: popup.dontShowAgainVisible
            text: popup.dontShowAgainText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Style.spacing
            FlatButton {
                objectName: "declineButton"
                visible: popup.declineText.length > 0
                text: popup.declineText
                onClicked: popup.decline()
            }
            RectangleButton {
                objectName: "acceptButton"
                text: popup.acceptText
                focus: true
                onClicked: popup.accept()
            }
        }
    }
}
