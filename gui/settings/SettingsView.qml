import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui

// "Preferences": the General and About pages and the maintenance buttons. After the first
// sign-in it shows only the General page with a button that confirms the settings.
DialogFrame {
    id: view
    property Backend backend: null
    property DownloadModel downloadModel: null
    property ProductModel productModel: null
    property Utils checks: null
    property bool firstLogin: false
    property bool alwaysChooseLocation: false
    property bool doricoInstalled: false
    property string version

    signal alwaysChooseLocationToggled(bool value)
    signal restoreDefaultsRequested()
    signal resetPopupsRequested()
    signal removeDoricoRequested()
    signal resetDatabaseRequested()
    signal noHardDriveFound()
    // The view closed; the first sign-in's settings are then confirmed.
    signal finished()

    width: 800
    height: 600
    title: view.firstLogin ? qsTr("Confirm your settings") : qsTr("Preferences")
    onClosed: finished()

    contentItem: Item {
        RowLayout {
            anchors.fill: parent
            spacing: Style.margin

            ColumnLayout {
                Layout.preferredWidth: 160
                Layout.fillHeight: true
                visible: !view.firstLogin
                spacing: Style.spacing
                ButtonGroup { id: sections }
                IndicatorButton {
                    id: generalButton
                    Layout.fillWidth: true
                    text: qsTr("General")
                    checked: true
                    ButtonGroup.group: sections
                }
                IndicatorButton {
                    Layout.fillWidth: true
                    text: qsTr("About", "About section")
                    ButtonGroup.group: sections
                }
                Item { Layout.fillHeight: true }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Style.margin
                Label {
                    text: view.title
                    color: Style.textColorWhite
                    font.pixelSize: Style.headerSize2
                }
                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // The pages scroll within the room left; they never push the buttons out.
                    Layout.minimumHeight: 0
                    Layout.preferredHeight: 0
                    currentIndex: view.firstLogin || generalButton.checked ? 0 : 1
                    GeneralPage {
                        backend: view.backend
                        downloadModel: view.downloadModel
                        productModel: view.productModel
                        checks: view.checks
                        alwaysChooseLocation: view.alwaysChooseLocation
                        onAlwaysChooseLocationToggled: value => view.alwaysChooseLocationToggled(value)
                        onNoHardDriveFound: view.noHardDriveFound()
                    }
                    AboutPage { version: view.version }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: Style.spacing
                    visible: !view.firstLogin
                    FlatButton {
                        text: qsTr("Restore Default Settings")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Restore the Orvane Raduziver settings to its original state.")
                        onClicked: view.restoreDefaultsRequested()
                    }
                    FlatButton {
                        text: qsTr("Reset 'Don't show again' boxes")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("All suppressed info boxes are displayed again.")
                        onClicked: view.resetPopupsRequested()
                    }
                    FlatButton {
                        visible: view.doricoInstalled
                        text: qsTr("Remove Dorico Playback Templates")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Removes Dorico playback templates and resources.")
                        onClicked: view.removeDoricoRequested()
                    }
                    FlatButton {
                        text: qsTr("Reset Database")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Clears all assigned Libaries in the player and re-assigns them.")
                        onClicked: view.resetDatabaseRequested()
                    }
                }
                RectangleButton {
                    visible: view.firstLogin
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Confirm Settings")
                    onClicked: view.close()
                }
            }
        }
        IconButton {
            anchors.top: parent.top
            anchors.right: parent.right
            iconBase: "qrc:/img/icons/close"
            text: qsTr("Close preferences")
            onClicked: view.close()
        }
    }
}
