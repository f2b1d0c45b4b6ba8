.pragma library

// Decisions of the Dorico view, kept apart so that tests can call them with tables.

// The instrument groups of the group filter; the first shows every group.
const Groups = ["All", "Strings", "Brass", "Woodwinds", "Keys", "Percussion", "Other"]

// The proxy's productLineFilter for a chosen group text.
function groupFilter(text) {
    return text === Groups[0] ? "" : text
}

// Where a dropped row goes, in source-model indices: null when nothing changes, else
// [from, to] for swapDoricoPrio (to counts in the list without the moved row). The row lands
// where the marker showed it: above the target row on its upper half, below on its lower half.
function dropMove(sourceFrom, sourceTarget, upperHalf) {
    if (sourceFrom < 0 || sourceTarget < 0 || sourceFrom === sourceTarget)
        return null
    let to
    if (sourceFrom < sourceTarget)
        to = upperHalf ? sourceTarget - 1 : sourceTarget
    else
        to = upperHalf ? sourceTarget : sourceTarget + 1
    return to === sourceFrom ? null : [sourceFrom, to]
}

// Scrolling while a row is dragged at y (list coordinates): +10 near the bottom edge, -10 near
// the top edge, else 0.
function autoScrollStep(y, listHeight, contentY, atYEnd) {
    if (y > listHeight - 100 && !atYEnd)
        return 10
    if (y > 10 && y < 100 && contentY > 10)
        return -10
    return 0
}

// The save button's text in each step of its feedback: 0 idle, 1 saving, 2 saved.
function saveButtonText(step, idleText) {
    if (step === 1)
        return "Saving..."
    if (step === 2)
        return "Saved!"
    return idleText
}
