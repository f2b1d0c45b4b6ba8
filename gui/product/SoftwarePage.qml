import QtQuick
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The page of a Software product: picture and description, the buttons, download and
// applications locations, and beside them either the product's info and version history or
// the archive of its other builds.
ProductPage {
    id: page
    objectName: "softwarePage"
    property bool archiveShown: false
    readonly property StorageObject downloadLocation: downloadModel ? downloadModel.downloadLocation : null
    readonly property StorageObject applicationLocation: downloadModel ? downloadModel.applicationLocation : null
    readonly property bool complete: product !== null && Logic.installedAndFull(product)
    firstControl: softwareButtons.mainButton

    RowLayout {
        Layout.fillWidth: true
        spacing: 2 * Style.margin

        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.maximumWidth: 400
            Layout.alignment: Qt.AlignTop
            spacing: Style.margin

            ProductButtons {
                id: softwareButtons
                Layout.fillWidth: true
                product: page.product
                actions: page.actions
                softwarePage: true
                archiveShown: page.archiveShown
                onMenuRequested: anchor => page.menuRequested(anchor)
                onArchiveToggled: page.archiveShown = !page.archiveShown
            }
            LocationBlock {
                Layout.fillWidth: true
                label: qsTr("Download Location:")
                path: Logic.locationText("", page.downloadLocation ? page.downloadLocation.pathString : "")
                changeEnabled: !page.taskRunning
                requiredText: page.product ? page.product.selectionSizeDownload : ""
                requiredVisible: !page.complete
                availableText: page.downloadLocation ? page.downloadLocation.freeSpaceString : ""
                onChangeRequested: page.chooseLocation(qsTr("Select new download location:"),
                                                       path => page.downloadLocation.pathUrl = path,
                                                       page.downloadLocation ? page.downloadLocation.pathUrl : undefined)
            }
            LocationBlock {
                Layout.fillWidth: true
                label: page.product ? Logic.locationLabel(page.product.status, qsTr("Applications Location:")) : ""
                path: Logic.locationText(page.product ? page.product.location : "",
                                         page.applicationLocation ? page.applicationLocation.pathString : "")
                changeVisible: false
                requiredText: page.product ? page.product.selectionSizeInstalled : ""
                availableText: page.applicationLocation ? page.applicationLocation.freeSpaceString : ""
            }
        }

        SoftwareInfo {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            visible: !page.archiveShown
            product: page.product
            actions: page.actions
            utils: page.utils
        }
        SoftwareArchive {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            visible: page.archiveShown
            product: page.product
            actions: page.actions
            productModel: page.productModel
            onDownloadStarted: page.archiveShown = false
        }
    }
}
