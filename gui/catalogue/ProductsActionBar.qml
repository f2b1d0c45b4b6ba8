import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "CatalogueLogic.js" as Logic

// The second bar: "Search Results:" or the collapse button on the left; on the right the
// tab's bulk actions, or the way back out of bulk mode.
RowLayout {
    id: bar
    property int tab: Logic.Status.Null
    property bool bulkMode: false
    property string searchText
    // A JavaScript map: product line -> true while collapsed.
    property var collapsedSections: ({})
    property int updateCounter: 0
    property int notInstCounter: 0
    property int instCounter: 0

    signal collapseAllRequested(bool collapse)
    signal updateAllRequested()
    signal bulkTaskRequested(int task)
    signal bulkModeLeft()

    readonly property string sectionsControl: Logic.sectionsControl(searchText, collapsedSections)
    readonly property string mode: Logic.actionBarMode(tab, bulkMode)

    spacing: Style.spacing

    // The bulk action button the tab shows.
    function bulkButton() {
        for (const button of [updateAllButton, installMultipleButton, moveMultipleButton, returnButton]) {
            if (button.visible)
                return button
        }
        return null
    }

    Label {
        visible: bar.sectionsControl === "search"
        text: qsTr("Search Results:")
        color: Style.textColorWhite
        font.pixelSize: Style.textSizeLarge
    }
    FlatButton {
        objectName: "collapseButton"
        visible: bar.sectionsControl !== "search"
        text: bar.sectionsControl === "expand" ? qsTr("Expand Categories") : qsTr("Collapse Categories")
        onClicked: bar.collapseAllRequested(bar.sectionsControl === "collapse")
    }
    Item { Layout.fillWidth: true }

    RectangleButton {
        id: updateAllButton
        objectName: "updateAllButton"
        visible: bar.mode === "updateAll"
        text: qsTr("Update all products")
        enabled: bar.updateCounter > 0
        onClicked: bar.updateAllRequested()
    }
    RectangleButton {
        id: installMultipleButton
        objectName: "installMultipleButton"
        visible: bar.mode === "installMultiple"
        text: qsTr("Install multiple products...")
        enabled: bar.notInstCounter > 0
        onClicked: bar.bulkTaskRequested(DownloadModel.BulkInstall)
    }
    RectangleButton {
        id: moveMultipleButton
        objectName: "moveMultipleButton"
        visible: bar.mode === "moveMultiple"
        text: qsTr("Move multiple products...")
        enabled: bar.instCounter > 0
        onClicked: bar.bulkTaskRequested(DownloadModel.BulkMove)
    }
    IconButton {
        id: more
        visible: bar.mode === "moveMultiple"
        enabled: bar.instCounter > 0
        iconBase: "qrc:/img/icons/chevron_down"
        text: qsTr("More bulk actions")
        onClicked: moreMenu.popup(more, 0, more.height)
        StyledMenu {
            id: moreMenu
            StyledMenuItem { text: qsTr("Uninstall..."); onTriggered: bar.bulkTaskRequested(DownloadModel.BulkUninstall) }
            StyledMenuItem { text: qsTr("Copy..."); onTriggered: bar.bulkTaskRequested(DownloadModel.BulkCopy) }
        }
    }
    RectangleButton {
        id: returnButton
        objectName: "returnButton"
        visible: bar.mode === "return"
        fillColor: Style.dividerColor
        text: qsTr("Return to main view...")
        onClicked: bar.bulkModeLeft()
    }
}
