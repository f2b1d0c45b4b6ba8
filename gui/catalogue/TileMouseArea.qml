import QtQuick
import Orvane
import "CatalogueLogic.js" as Logic

// The mouse on a product tile. In bulk mode: hovering with Shift selects, with Alt
// deselects, a click toggles and Ctrl+click selects or deselects the whole product line.
// Otherwise a right click opens the context menu (no task running), a left click the page.
MouseArea {
    id: area
    property ProductObject product: null
    property ProductActions actions: null
    property bool bulkMode: false
    property int bulkTask: -1
    // The modifier value last applied while the pointer stays on the tile.
    property int appliedHover: -1

    signal pageRequested()
    signal menuRequested(real x, real y)
    signal selectionChanged()

    hoverEnabled: true
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    cursorShape: Qt.PointingHandCursor

    // The pointer moved over the tile with these keys held.
    function hoverWith(modifiers) {
        if (!bulkMode || !product)
            return
        const value = Logic.bulkHover((modifiers & Qt.ShiftModifier) !== 0, (modifiers & Qt.AltModifier) !== 0)
        if (value < 0 || value === appliedHover)
            return
        appliedHover = value
        actions.bulkTileHovered(product, value)
        selectionChanged()
    }
    // A click on the tile with this button and these keys.
    function clickWith(button, modifiers, x, y) {
        if (!product)
            return
        if (bulkMode) {
            if (button !== Qt.LeftButton)
                return
            actions.bulkTileClicked(product, (modifiers & Qt.ControlModifier) !== 0, bulkTask)
            selectionChanged()
            return
        }
        const what = Logic.tileClick(button, product.downloadStatus)
        if (what === "menu")
            menuRequested(x, y)
        else if (what === "page")
            pageRequested()
    }

    // The keyboard on a focused tile: Enter or Space act as a left click (with the keys
    // held), the menu key or Shift+F10 as a right click. Returns whether the key was used.
    function keyPressed(key, modifiers) {
        if (key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Space) {
            clickWith(Qt.LeftButton, modifiers, width / 2, height / 2)
            return true
        }
        if (key === Qt.Key_Menu || (key === Qt.Key_F10 && (modifiers & Qt.ShiftModifier))) {
            clickWith(Qt.RightButton, Qt.NoModifier, width / 2, height / 2)
            return true
        }
        return false
    }

    onExited: appliedHover = -1
    onPositionChanged: mouse => hoverWith(mouse.modifiers)
    onClicked: mouse => clickWith(mouse.button, mouse.modifiers, mouse.x, mouse.y)
}
