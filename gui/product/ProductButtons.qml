import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The buttons under a product's picture: the main button with its text from the product's
// state, the context menu, the shop and manual links and, on the software page, the archive.
// What does not fit the column's width (longer texts in German) goes on a second line.
Flow {
    id: buttons
    property ProductObject product: null
    property ProductActions actions: null
    property bool softwarePage: false
    property bool archiveShown: false
    readonly property bool shop: product !== null && product.status === Logic.Status.Shop
    readonly property bool taskRunning: product !== null && Logic.taskRunning(product.downloadStatus)
    readonly property alias mainButton: mainButton

    signal menuRequested(Item anchor)
    signal archiveToggled()
    spacing: Style.spacing

    CheckedActionButton {
        id: mainButton
        objectName: "mainActionButton"
        width: Math.max(160, implicitWidth)
        text: buttons.product ? Logic.mainButtonText(buttons.product.status, buttons.product.fullyInstalled,
                                                     buttons.product.downloadStatus) : ""
        skipCheck: buttons.shop
        checkWhenShown: true
        pulsing: buttons.taskRunning
        product: buttons.product
        actions: buttons.actions
        onClicked: buttons.actions.mainButtonClicked(buttons.product)
    }
    IconButton {
        id: menuButton
        objectName: "pageMenuButton"
        visible: !buttons.shop
        enabled: !buttons.taskRunning
        iconBase: "qrc:/img/icons/chevron_down"
        text: qsTr("More actions")
        ToolTip.text: text
        onClicked: buttons.menuRequested(menuButton)
    }
    IconTextButton {
        visible: !buttons.softwarePage && buttons.product !== null && buttons.product.shopLink.length > 0
        iconBase: "qrc:/img/icons/link"
        text: qsTr("Product Page")
        onClicked: buttons.actions.openWebLink(buttons.product.shopLink)
    }
    IconTextButton {
        visible: buttons.product !== null && buttons.product.manualLink.length > 0
        iconBase: "qrc:/img/icons/manual"
        text: qsTr("Manual")
        onClicked: buttons.actions.openWebLink(buttons.product.manualLink)
    }
    FlatButton {
        objectName: "archiveButton"
        visible: buttons.softwarePage && !buttons.shop
        text: buttons.archiveShown ? qsTr("Hide Archive") : qsTr("Show Archive")
        onClicked: buttons.archiveToggled()
    }
}
