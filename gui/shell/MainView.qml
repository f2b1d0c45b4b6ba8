import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "ShellLogic.js" as Logic

// The catalogue's window content: sidebar, pages and task strip; files dropped anywhere on
// it are opened.
Item {
    id: view
    property var backend: null
    property var api: null
    property var productModel: null
    property var downloadModel: null
    property var additionalsModel: null
    property var doricoModel: null
    property var checks: null
    property bool firstLogin: false
    property bool bulkMode: false
    property bool doricoInstalled: false
    readonly property alias sideBarWidth: sideBar.widestButton
    readonly property alias taskViewShown: strip.fullView

    signal menuRequested(Item anchor)
    signal doricoRequested()
    signal guidListRequested()
    signal bramwickModeRequested()

    function selectFilter(filter) { sideBar.selectFilter(filter) }
    function showAdditionals(name) {
        strip.fullView = false
        sideBar.selectAdditionals()
    }
    function showDorico() { pages.currentIndex = 2 }
    function setTaskView(shown) { strip.fullView = shown }
    function flashDetails() { strip.flashDetails() }
    function updateProductView() { products.updateView() }
    // The filter chosen when the view appears.
    function chooseInitialFilter() {
        if (!productModel)
            return
        selectFilter(Logic.initialFilter(firstLogin, productModel.newCounter, productModel.updateCounter,
                                         productModel.notInstCounter))
    }

    onVisibleChanged: if (visible) chooseInitialFilter()
    Component.onCompleted: if (visible) chooseInitialFilter()

    DropArea {
        anchors.fill: parent
        onDropped: drop => {
            if (drop.hasUrls && view.backend)
                view.backend.openFile(drop.urls)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SideBar {
            id: sideBar
            Layout.fillHeight: true
            productModel: view.productModel
            additionalsModel: view.additionalsModel
            doricoModel: view.doricoModel
            userName: view.api ? view.api.userName : ""
            bulkMode: view.bulkMode
            debugMode: view.backend ? view.backend.debugMode === true : false
            doricoInstalled: view.doricoInstalled
            onMenuRequested: anchor => view.menuRequested(anchor)
            onFilterChosen: filter => {
                strip.fullView = false
                products.statusFilter = Logic.statusForFilter(filter)
                pages.currentIndex = 0
            }
            onAdditionalsChosen: {
                pages.currentIndex = 1
                if (view.additionalsModel)
                    view.additionalsModel.createModel()
            }
            onDoricoChosen: view.doricoRequested()
            onGuidListChosen: view.guidListRequested()
            onBramwickModeChosen: view.bramwickModeRequested()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            StackLayout {
                id: pages
                anchors.fill: parent
                anchors.bottomMargin: view.bulkMode ? Style.bulkTaskStripHeight : Style.taskStripHeight
                ProductsPage {
                    id: products
                    productModel: view.productModel
                }
                Loader {
                    active: pages.currentIndex === 1
                    sourceComponent: PlaceholderPage { title: qsTr("Additionals") }
                }
                Loader {
                    active: pages.currentIndex === 2
                    sourceComponent: PlaceholderPage { title: qsTr("Dorico Wizard", "Should not be translated literally") }
                }
            }

            TaskStrip {
                id: strip
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: fullView ? parent.height : (view.bulkMode ? Style.bulkTaskStripHeight : Style.taskStripHeight)
                downloadModel: view.downloadModel
                checks: view.checks
            }
        }
    }
}
