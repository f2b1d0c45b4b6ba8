import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "CatalogueLogic.js" as Logic
import "../shell/ShellLogic.js" as ShellLogic

// The product context menu: the entries whose conditions hold for the product, as wide as
// the widest entry plus 20. Opening it selects the whole product.
StyledMenu {
    id: menu
    objectName: "productContextMenu"
    property ProductObject product: null
    property ProductActions actions: null
    // A JavaScript array of the entries' names.
    readonly property var entries: product && actions ? actions.menuEntries(product) : []
    property real widestEntry: 0

    width: ShellLogic.menuWidth([widestEntry])
    onAboutToShow: if (product) product.enabled = 2

    Instantiator {
        id: items
        signal chosen(string entry)
        model: menu.entries.map(entry => ({ entry: entry, text: Logic.menuEntryText(entry, menu.product.userHiddenInView) }))
        delegate: StyledMenuItem {
            // A JavaScript map: { entry, text }.
            required property var modelData
            objectName: "menuEntry_" + modelData.entry
            text: modelData.text
            onTriggered: items.chosen(modelData.entry)
        }
        onChosen: entry => menu.actions.menuTriggered(entry, menu.product)
        onObjectAdded: (index, object) => {
            menu.insertItem(index, object)
            menu.widestEntry = Math.max(menu.widestEntry, object.implicitWidth)
        }
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
