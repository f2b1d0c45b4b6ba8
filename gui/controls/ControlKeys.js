.pragma library
// The keyboard on the program's controls.

// Enter and Return act on a focused button or check box as Space does.
function activate(control) {
    if (!control.enabled || !control.visible)
        return
    // An exclusive button that is already checked stays checked, as with a click.
    if (control.checkable && !(control.autoExclusive && control.checked)) {
        control.toggle()
        control.toggled()
    }
    control.clicked()
}

// Whether item is ancestor itself or lies below it.
function within(item, ancestor) {
    for (var inside = item; inside; inside = inside.parent) {
        if (inside === ancestor)
            return true
    }
    return false
}

// After a popup or menu closed, the keyboard focus goes back to the item that had it before
// the popup opened, unless another popup (an item on the overlay) has taken it meanwhile.
function returnFocus(previous, focusedNow, overlay) {
    if (within(focusedNow, overlay))
        return
    if (previous && previous.visible && previous.enabled)
        previous.forceActiveFocus()
}
