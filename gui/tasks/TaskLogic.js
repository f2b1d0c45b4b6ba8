.pragma library
.import StatusCodes 1.0 as StatusCodes
.import DownloadType 1.0 as DownloadType
.import Orvane 1.0 as Orvane

// Decisions of the task views, as small functions the tests call with tables.

// The C++ enumerations of task types and states, under short names for the views.
const Type = DownloadType.DType
const Status = StatusCodes.Status

function isTransfer(type) {
    return type === Type.SoftDownload || type === Type.LibDownload
}

// The detail lines of a row: while it runs, while details are shown, or once cancelled.
function detailsVisible(running, showDetails, status) {
    return running || showDetails || status === Status.Cancelled
}

function percentText(progress) {
    return Math.floor(progress * 100) + " %"
}

// The moving block stands in for a bar that has not moved yet, while the task may still
// move it: a task that failed or was cancelled at 0 shows its empty bar.
function indeterminate(progress, status) {
    return progress === 0 && status !== Status.Cancelled && status !== Status.Finished
}

// "green", "orange" or "accent"; once green or orange a bar keeps that colour.
function barColour(status, previous) {
    if (previous === "green" || previous === "orange")
        return previous
    if (status === Status.Finished)
        return "green"
    if (status === Status.Cancelled)
        return "orange"
    return "accent"
}

// Pause and play: only for a transfer that runs, never for a cancelled task.
function pauseVisible(type, running, status) {
    return isTransfer(type) && running && status !== Status.Cancelled
}

function retryVisible(status, retryPossible) {
    return status === Status.Cancelled && retryPossible
}

// Copies, moves and removals cannot be stopped: their close button comes once they finished.
function closeVisible(type, status) {
    if (type === Type.CopyMoveProduct || type === Type.RemoveProduct)
        return status === Status.Finished
    return true
}

// "stop" for a task that runs, else "remove" (from the list).
function closeAction(running) {
    return running ? "stop" : "remove"
}

// Stopping a running transfer or install of a library or setup throws away what it fetched.
function cancelWarning(type, running) {
    return running && (type === Type.SoftDownload || type === Type.LibDownload || type === Type.SoftInstall
                       || type === Type.LibInstall)
}

// "From:" of an install. A finished install has deleted the package or setup it read, unless
// that was a folder of the user's own, which stays: only that one is still named.
function sourceVisible(type, status, sourceIsExistingFolder) {
    if (type !== Type.LibInstall && type !== Type.SoftInstall)
        return false
    return status !== Status.Finished || sourceIsExistingFolder === true
}

function destinationVisible(type) {
    return type !== Type.RemoveProduct
}

// The bulk panel's rows. The content and applications rows also show for a removal, whose
// freed space they report.
function downloadRowVisible(task) {
    return task === Orvane.DownloadModel.BulkInstall || task === Orvane.DownloadModel.BulkDownload
}

function contentRowVisible(task) {
    return task !== Orvane.DownloadModel.BulkDownload
}

function applicationsRowVisible(task) {
    return task === Orvane.DownloadModel.BulkInstall || task === Orvane.DownloadModel.BulkUninstall
}

function actionEnabled(status) {
    return status === ""
}
