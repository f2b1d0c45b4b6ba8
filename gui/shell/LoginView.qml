import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "ShellLogic.js" as Logic

// The sign-in: a greeting, the button that starts the browser sign-in and a link to create
// an account. Creating it starts the web requests.
Item {
    id: view
    property APIXQJ api: null
    property ProductModel productModel: null
    property string registrationUrl
    signal created()

    readonly property string buttonText: Logic.loginButtonText(productModel ? productModel.modelLoading : false,
                                                               api ? api.loginStatus : "")
    Component.onCompleted: {
        view.created()
        if (api)
            api.getDiscoveryDoc()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Style.margin + 8

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/img/background/hello_orvane_text.png"
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Hello")
        }
        RectangleButton {
            objectName: "loginButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 250
            Layout.preferredHeight: 40
            readonly property string clickAction: Logic.loginButtonAction(view.buttonText)
            // The sign-in states arrive untranslated.
            text: qsTranslate("APIXQJ", view.buttonText)
            enabled: clickAction !== ""
            hoverEnabled: enabled
            animationRunning: !enabled
            ToolTip.text: clickAction === "retry" ? qsTr("Click to try again.")
                                                  : qsTr("This will open your default browser!")
            onClicked: {
                if (clickAction === "retry")
                    view.api.getDiscoveryDoc()
                else
                    view.api.login()
            }
        }
        FlatButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("New to XQJ? Create an account!")
            textColor: Style.primaryColorVariant
            onClicked: {
                if (Logic.isWebLink(view.registrationUrl))
                    Qt.openUrlExternally(view.registrationUrl)
            }
        }
    }
}
