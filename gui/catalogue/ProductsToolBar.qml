import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "CatalogueLogic.js" as Logic

// The products view's top bar: hidden-products toggle (not-installed tab), search, drive
// filter, manual, sort menu, grid and list buttons and Refresh.
RowLayout {
    id: bar
    property int tab: Logic.Status.Null
    property bool bulkMode: false
    property int bulkTask: -1
    property bool showHidden: false
    property int hiddenCount: 0
    // The drive names, a JavaScript array of strings.
    property var drives: []
    property bool gridLayout: true
    property string sortProperty
    property bool sortDescending: false
    property bool loading: false
    property bool manualAvailable: false
    property alias searchText: search.text
    readonly property alias driveIndex: driveBox.currentIndex
    readonly property alias searchField: search

    signal showHiddenToggled(bool on)
    signal driveChosen(string drive)
    signal manualRequested()
    signal sortChosen(string property, bool descending)
    signal layoutChosen(bool grid)
    signal refreshRequested()

    function resetDrive() { driveBox.currentIndex = 0 }
    function focusSearch() { search.forceActiveFocus() }

    spacing: Style.spacing

    FlatButton {
        objectName: "hiddenToggle"
        visible: Logic.hiddenToggleVisible(bar.tab)
        checkable: true
        checked: bar.showHidden
        text: Logic.hiddenToggleText(bar.showHidden, bar.hiddenCount, Qt.locale())
        onToggled: bar.showHiddenToggled(checked)
    }
    SearchField {
        id: search
        objectName: "productSearch"
        Layout.preferredWidth: 320
        placeholderText: qsTr("Search by name or type...")
    }
    CustomComboBox {
        id: driveBox
        objectName: "driveFilter"
        Layout.preferredWidth: 220
        visible: Logic.driveBoxVisible(bar.tab, bar.bulkMode, bar.bulkTask)
        model: Logic.driveEntries(qsTr("All drives"), bar.drives)
        onActivated: index => bar.driveChosen(index === 0 ? "" : bar.drives[index - 1])
    }
    Item { Layout.fillWidth: true }
    IconButton {
        iconBase: "qrc:/img/icons/manual"
        text: qsTr("Orvane Raduziver Manual")
        ToolTip.text: text
        enabled: bar.manualAvailable
        onClicked: bar.manualRequested()
    }
    SortButton {
        objectName: "sortButton"
        entries: Logic.productSortEntries()
        sortProperty: bar.sortProperty
        descending: bar.sortDescending
        onChosen: (property, descending) => bar.sortChosen(property, descending)
    }
    IconButton {
        objectName: "gridViewButton"
        iconBase: "qrc:/img/icons/grid"
        text: qsTr("Grid View")
        ToolTip.text: text
        checkable: true
        checked: bar.gridLayout
        onClicked: bar.layoutChosen(true)
    }
    IconButton {
        objectName: "listViewButton"
        iconBase: "qrc:/img/icons/list"
        text: qsTr("List View")
        ToolTip.text: text
        checkable: true
        checked: !bar.gridLayout
        onClicked: bar.layoutChosen(false)
    }
    IconButton {
        objectName: "refreshButton"
        iconBase: "qrc:/img/icons/refresh"
        text: qsTr("Refresh")
        ToolTip.text: text
        enabled: !bar.loading
        onClicked: bar.refreshRequested()
    }
}
