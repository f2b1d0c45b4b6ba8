import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// The generic modal question: a message, an accept and a decline button (hidden when its
// text is empty) and, where wanted, a box for not showing the question again. Escape closes
// it without an answer. Assistive technology sees a dialog named by its title (by default
// the message's first sentence) with the message as its text.
DialogFrame {
    id: popup
    property string message
    property string acceptText: qsTr("Ok")
    property string declineText: qsTr("Cancel")
    property string dontShowAgainText: qsTr("Don't ask for confirmation again")
    property bool dontShowAgainVisible: false
    property alias dontShowAgain: box.checked
    property int textFormatting: Text.AutoText
    readonly property string plainMessage: Logic.plainText(message)

    signal declined()
    // Emitted by Qt.openUrlExternally's caller; tests watch it instead of a browser.
    signal linkOpened(string link)

    width: 500
    title: Logic.titleOf(message)

    function decline() { popup.declined(); popup.close() }

    contentItem: ColumnLayout {
        spacing: Style.margin
        Label {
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
            Accessible.role: Accessible.StaticText
            Accessible.name: popup.plainMessage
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
