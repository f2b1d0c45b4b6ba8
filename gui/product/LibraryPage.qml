import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The page of a sample library (every product type but Software): picture and description,
// the buttons, download and content locations with the space the selection needs, the
// component selection and the recent changes.
ProductPage {
    id: page
    objectName: "libraryPage"
    readonly property StorageObject downloadLocation: downloadModel ? downloadModel.downloadLocation : null
    readonly property StorageObject libraryLocation: downloadModel ? downloadModel.libraryLocation : null
    readonly property StorageObject installLocation: downloadModel ? downloadModel.currentInstallLocation : null
    readonly property bool lossless: product !== null && product.isLosslessContent
    readonly property bool complete: product !== null && Logic.installedAndFull(product)
    firstControl: buttons.mainButton

    RowLayout {
        Layout.fillWidth: true
        spacing: 2 * Style.margin

        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.maximumWidth: 400
            Layout.alignment: Qt.AlignTop
            spacing: Style.margin

            ProductButtons {
                id: buttons
                Layout.fillWidth: true
                product: page.product
                actions: page.actions
                onMenuRequested: anchor => page.menuRequested(anchor)
            }
            LocationBlock {
                Layout.fillWidth: true
                label: qsTr("Download Location:")
                path: Logic.locationText("", page.downloadLocation ? page.downloadLocation.pathString : "")
                note: page.lossless ? qsTr("Downloads directly into the content location.") : ""
                changeEnabled: !page.taskRunning
                requiredText: page.product ? page.product.selectionSizeDownload : ""
                requiredVisible: !page.complete && !page.lossless
                availableText: page.downloadLocation ? page.downloadLocation.freeSpaceString : ""
                availableVisible: !page.lossless
                onChangeRequested: page.chooseLocation(qsTr("Select new download location:"),
                                                       path => page.downloadLocation.pathUrl = path,
                                                       page.downloadLocation ? page.downloadLocation.pathUrl : undefined)
            }
            LocationBlock {
                Layout.fillWidth: true
                label: page.product ? Logic.locationLabel(page.product.status, qsTr("Content Location:")) : ""
                path: Logic.locationText(page.product ? page.product.location : "",
                                         page.libraryLocation ? page.libraryLocation.pathString : "")
                changeVisible: page.product !== null && page.product.location.length === 0
                changeEnabled: !page.taskRunning
                requiredText: page.product ? page.product.selectionSizeInstalled : ""
                requiredVisible: !page.complete
                availableText: page.installLocation ? page.installLocation.freeSpaceString : ""
                onChangeRequested: page.chooseLocation(qsTr("Select new content location:"), path => {
                    page.libraryLocation.pathUrl = path
                    page.downloadModel.updateCurrentInstallLocation(page.product)
                })
            }
            TextSection {
                Layout.fillWidth: true
                visible: page.product !== null && page.product.osVersionInsufficient
                actions: page.actions
                text: qsTr("The latest content version for this library is not available for your operating system. Please check the ")
                      + "<a href=\"" + Logic.requirementsLink(page.product ? page.product.shopLink : "") + "\">"
                      + qsTr("System Requirements") + "</a>"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: Style.spacing

            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Component Selection")
                    color: Style.textColorWhite
                    font.pixelSize: Style.headerSize3
                    font.letterSpacing: Style.headlineSpacing
                }
                IconTextButton {
                    objectName: "selectAllButton"
                    visible: page.product !== null && Logic.selectAllVisible(page.product)
                    iconBase: page.product ? Logic.selectionIcon(page.product.enabled) : ""
                    text: page.product && page.product.enabled === 2 ? qsTr("Deselect all") : qsTr("Select all")
                    onClicked: page.product.enabled = Logic.nextSelection(page.product.enabled)
                }
            }
            Repeater {
                model: page.product ? page.product.components : null
                delegate: ComponentDelegate {
                    required property ComponentObject object
                    Layout.fillWidth: true
                    visible: page.product !== null && Logic.componentVisible(object, page.product)
                    component: object
                    product: page.product
                    actions: page.actions
                    debugMode: page.debugMode
                    utils: page.utils
                }
            }
        }
    }

    TextSection {
        Layout.fillWidth: true
        visible: page.product !== null && page.product.changelog.length > 0
        title: qsTr("Recent Changes:")
        text: page.product ? page.product.changelog : ""
        actions: page.actions
    }
}
