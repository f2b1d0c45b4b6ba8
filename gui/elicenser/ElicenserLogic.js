.pragma library
.import StatusCodes 1.0 as StatusCodes
// Decisions of the old-format library views, kept apart so that tests can call them with tables.


// The list view's three selection buttons: state is { all, zo, ka }. A user's toggle of one of
// them ("all", "zo" or "ka") gives the buttons' new state and the selections to apply, as
// [kind, selected] pairs ("zo" the ZO folders, "ka" the Kalrion folders), one for each of the
// two buttons whose state changed.
function toggleSelection(state, button, checked) {
    const next = { all: state.all, zo: state.zo, ka: state.ka }
    const calls = []
    if (button === "all") {
        next.all = checked
        for (const kind of ["zo", "ka"]) {
            if (next[kind] !== checked) {
                next[kind] = checked
                calls.push([kind, checked])
            }
        }
        return { state: next, calls: calls }
    }
    const other = button === "zo" ? "ka" : "zo"
    next[button] = checked
    calls.push([button, checked])
    if (checked && next[other])
        next.all = true
    else if (!checked && next.all)
        next.all = false
    return { state: next, calls: calls }
}

// The deletion has ended: the bar turns green and "Close" appears.
function deletionFinished(status) {
    return status === StatusCodes.Status.Finished
}
