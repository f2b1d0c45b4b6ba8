import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "ShellLogic.js" as Logic

// The left column: main menu, filters with their counters, the extra pages, bulk-mode help,
// debug entries and the signed-in user.
Rectangle {
    id: bar
    property ProductModel productModel: null
    property AdditionalsModel additionalsModel: null
    property DoricoModel doricoModel: null
    property string userName
    property bool bulkMode: false
    property bool debugMode: false
    property bool doricoInstalled: false
    // What the tour points at.
    readonly property alias menuButton: menuButton
    readonly property alias filterButton: notInstalledButton
    readonly property alias pagesButton: additionalsButton
    // The widest page button, for the window.
    readonly property real widestButton: Math.max(newButton.implicitWidth, updatesButton.implicitWidth,
                                                  notInstalledButton.implicitWidth, installedButton.implicitWidth,
                                                  allButton.implicitWidth, additionalsButton.implicitWidth,
                                                  doricoButton.implicitWidth)

    signal menuRequested(Item anchor)
    signal filterChosen(string filter)
    signal additionalsChosen()
    signal doricoChosen()
    signal guidListChosen()
    signal bramwickModeChosen()

    // Selects a filter button as if it was clicked.
    function selectFilter(filter) {
        const button = { "new": newButton, "updates": updatesButton, "notInstalled": notInstalledButton,
                         "installed": installedButton, "all": allButton }[filter]
        if (button) {
            button.checked = true
            filterChosen(filter)
        }
    }
    function selectAdditionals() {
        additionalsButton.checked = true
        additionalsChosen()
    }

    color: Style.backgroundColorDark
    implicitWidth: Math.max(widestButton, 200) + 2 * Style.margin

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: 4

        IconButton {
            id: menuButton
            iconBase: "qrc:/img/icons/menu"
            text: qsTr("Main menu")
            iconSize: 24
            onClicked: bar.menuRequested(menuButton)
        }
        Item { Layout.preferredHeight: Style.spacing }

        ColumnLayout {
            Layout.fillWidth: true
            visible: !bar.bulkMode
            spacing: 4
            ButtonGroup { id: pages }
            IndicatorButton {
                id: newButton
                Layout.fillWidth: true
                text: qsTr("NEW")
                counter: bar.productModel ? bar.productModel.newCounter : 0
                enabled: counter > 0
                ButtonGroup.group: pages
                onClicked: bar.filterChosen("new")
            }
            IndicatorButton {
                id: updatesButton
                Layout.fillWidth: true
                text: qsTr("Updates")
                counter: bar.productModel ? bar.productModel.updateCounter : 0
                enabled: counter > 0
                ButtonGroup.group: pages
                onClicked: bar.filterChosen("updates")
            }
            IndicatorButton {
                id: notInstalledButton
                Layout.fillWidth: true
                text: qsTr("Not Installed")
                counter: bar.productModel ? bar.productModel.notInstCounter : 0
                ButtonGroup.group: pages
                onClicked: bar.filterChosen("notInstalled")
            }
            IndicatorButton {
                id: installedButton
                Layout.fillWidth: true
                text: qsTr("Installed")
                counter: bar.productModel ? bar.productModel.instCounter : 0
                ButtonGroup.group: pages
                onClicked: bar.filterChosen("installed")
            }
            IndicatorButton {
                id: allButton
                Layout.fillWidth: true
                text: qsTr("All", "all products")
                ButtonGroup.group: pages
                onClicked: bar.filterChosen("all")
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: Style.spacing
                Layout.bottomMargin: Style.spacing
                height: 1
                color: Style.dividerColor
            }
            IndicatorButton {
                id: additionalsButton
                Layout.fillWidth: true
                text: qsTr("Additionals")
                marker: bar.additionalsModel ? bar.additionalsModel.additionalsUpdated : false
                ButtonGroup.group: pages
                onClicked: bar.additionalsChosen()
            }
            IndicatorButton {
                id: doricoButton
                Layout.fillWidth: true
                visible: bar.doricoInstalled
                text: qsTr("Dorico Wizard", "Should not be translated literally")
                marker: bar.doricoModel && bar.doricoModel.newDoricoEndpointsAvailable === true
                ButtonGroup.group: pages
                onClicked: bar.doricoChosen()
            }
        }

        Label {
            Layout.fillWidth: true
            visible: bar.bulkMode
            Accessible.role: Accessible.StaticText
            Accessible.name: Logic.plainText(text)
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeNormal
            lineHeight: 1.2
            text: qsTr("Hold modifier keys and hover over product tiles.") + "<br><br><b>" + qsTr("SHIFT:") + "</b> "
                  + qsTr("add products to the current selection") + "<br><b>" + qsTr("ALT:") + "</b> "
                  + qsTr("remove products from the selection") + "<br><b>" + qsTr("CTRL + CLICK:") + "</b> "
                  + qsTr("select or deselect whole categories")
        }

        Item { Layout.fillHeight: true }

        FlatButton {
            visible: bar.debugMode
            text: qsTr("GUID List")
            onClicked: bar.guidListChosen()
        }
        FlatButton {
            visible: bar.debugMode
            text: qsTr("Bramwick Mode")
            onClicked: bar.bramwickModeChosen()
        }
        Label {
            visible: bar.debugMode
            text: qsTr("Debug-Mode active")
            color: Style.statusColorOrange
            font.pixelSize: Style.textSizeSmall
        }
        Label {
            text: qsTr("Logged in as:")
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
        TooltipLabel {
            objectName: "userName"
            Layout.fillWidth: true
            text: bar.userName
        }
    }
}
