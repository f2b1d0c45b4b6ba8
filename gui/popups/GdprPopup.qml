import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// The question whether anonymous usage data may be collected; only an answer closes it.
DialogFrame {
    id: popup
    signal answered(bool agreed)
    width: 560
    closePolicy: Popup.NoAutoClose
    title: Logic.titleOf(question.text)

    contentItem: ColumnLayout {
        spacing: Style.margin
        Label {
            id: question
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: qsTr("Help Us Improve!\n\nWe are committed to continuously improve the software and fix issues more quickly. By opting in, you allow us to collect anonymous usage data, including software version, error messages, frequency and duration of use of various features, and general usage statistics.\nYour privacy and data security are important to us, and all collected information will be handled in accordance with our privacy policy.")
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            lineHeight: 1.15
        }
        RectangleButton {
            Layout.fillWidth: true
            text: qsTr("Yes, I agree to share anonymous usage data")
            onClicked: { popup.close(); popup.answered(true) }
        }
        FlatButton {
            Layout.fillWidth: true
            text: qsTr("No, I do not agree to share anonymous usage data")
            onClicked: { popup.close(); popup.answered(false) }
        }
        Label {
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: qsTr("You can change your choice at any time in the preferences.")
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
    }
}
