.pragma library
.import StatusCodes 1.0 as StatusCodes
// Decisions of the shell, kept apart from the views so that tests can call them with tables.

// Text of the login view's button: the catalogue's load, else the sign-in status.
function loginButtonText(modelLoading, loginStatus) {
    return modelLoading ? qsTr("Loading Products...") : (loginStatus || "")
}

// What a click on the button does: "login" while it offers the sign-in, "retry" (asks the
// service again) after the service could not be reached, else nothing ("").
function loginButtonAction(text) {
    if (text === "Login")
        return "login"
    return text === "No connection..." ? "retry" : ""
}

// The filter selected when the main view appears: "notInstalled", "new", "updates" or "all".
function initialFilter(firstLogin, newCount, updateCount, notInstalledCount) {
    if (firstLogin && notInstalledCount > 0)
        return "notInstalled"
    if (newCount > 0)
        return "new"
    if (updateCount > 0)
        return "updates"
    if (notInstalledCount > 0)
        return "notInstalled"
    return "all"
}

// The product grid's status filter for a sidebar filter.
function statusForFilter(filter) {
    switch (filter) {
    case "new": return StatusCodes.Status.New
    case "updates": return StatusCodes.Status.Update
    case "notInstalled": return StatusCodes.Status.NotInstalled
    case "installed": return StatusCodes.Status.Installed
    default: return StatusCodes.Status.Null
    }
}

// The one popup shown once the catalogue is ready: "eula", "gdpr", "guide" or "none".
function popupAfterReady(eulaText, gdprAccepted, gdprPopupDSA, firstLogin) {
    if (eulaText && eulaText.length > 0)
        return "eula"
    if (!gdprAccepted && !gdprPopupDSA)
        return "gdpr"
    if (firstLogin)
        return "guide"
    return "none"
}

// What follows the accepted EULA: "gdpr", "guide" or "none".
function popupAfterEula(gdprAccepted, gdprPopupDSA, firstLogin) {
    if (!gdprAccepted && !gdprPopupDSA)
        return "gdpr"
    return firstLogin ? "guide" : "none"
}

// What follows the usage-data answer.
function popupAfterGdpr(firstLogin) {
    return firstLogin ? "guide" : "none"
}

// The close check: "moveRunning", "downloadsRunning" or "close".
function closeDecision(downloadsRunning, moveUninstallRunning) {
    if (moveUninstallRunning)
        return "moveRunning"
    if (downloadsRunning)
        return "downloadsRunning"
    return "close"
}

// A sidebar counter: "!" as a marker, nothing for 0, else the number in the locale's format.
function counterText(counter, marker, locale) {
    if (marker)
        return "!"
    if (!counter)
        return ""
    return locale ? Number(counter).toLocaleString(locale, "f", 0) : String(counter)
}

// Width of a menu: its widest entry plus 20.
function menuWidth(entryWidths) {
    var widest = 0
    for (var i = 0; i < entryWidths.length; ++i)
        widest = Math.max(widest, entryWidths[i])
    return widest + 20
}

// Typed letter sequences. Returns the action of the sequence that the typed text ends with:
// "crash" (only in debug mode), "debug", "apidev" or "".
function typedSequenceAction(typed, debugMode) {
    var text = typed.toUpperCase()
    // The crash ends the program at once and loses what runs: a word typed into the window by
    // chance must not do that to a user, so it counts only where debug mode is on.
    if (text.endsWith("CRASH"))
        return debugMode ? "crash" : ""
    if (text.endsWith("DEBUG"))
        return "debug"
    if (text.endsWith("APIDEV"))
        return "apidev"
    return ""
}

// The typed text kept for the sequences: the last six letters.
function appendTyped(typed, letter) {
    return (typed + letter).slice(-6)
}

// Links in texts that come from the service open only when they are web addresses.
function isWebLink(link) {
    return /^https?:\/\/[^\s]+$/i.test(String(link))
}

// A popup guarded by a "don't show again" flag: "skip" when the flag is set, else "show".
function guardedPopup(flagSet) {
    return flagSet ? "skip" : "show"
}

// Whether answering a popup sets its flag: only when the box was ticked and it was accepted.
function setsFlag(accepted, boxTicked) {
    return accepted && boxTicked
}

// The flags that "Reset 'Don't show again' boxes" sets back to false.
var resettableFlags = ["downRunningDSA", "bulkInstructionsDSA", "doricoInstructionsDSA", "doricoOldUninstallDSA",
                       "restoreDefDSA", "resetDatabasePopupDSA", "moveDSA", "deleteDSA", "ohdConnectedDSA"]

// Main menu entries in their order; the texts are the menu's.
function mainMenuEntries() {
    return ["installFromDrive", "startTour", "addExistingLibraries", "deleteElicenserLibraries", "preferences",
            "supportFile", "changelog", "logout"]
}

// A text of the views without its markup, as assistive technology reads it: line breaks for
// <br> and paragraph ends, tags dropped, the common entities decoded.
function plainText(text) {
    return String(text || "")
        .replace(/<br\s*\/?>|<\/p>|<\/h\d>|<\/li>/gi, "\n")
        .replace(/<[^>]*>/g, "")
        .replace(/&nbsp;/g, " ").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"")
        .replace(/&#39;/g, "'").replace(/&amp;/g, "&")
        .trim()
}

// The accessible name of a popup that has no title of its own: the first sentence of its
// message's first line (a number's point, as in "1.", ends no sentence).
function titleOf(message) {
    var lines = plainText(message).split("\n").filter(function(line) { return line.trim().length > 0 })
    if (lines.length === 0)
        return ""
    var line = lines[0].trim()
    var end = /[^\d\s][.!?:](\s|$)/.exec(line)
    return end ? line.slice(0, end.index + 2) : line
}

// The local path of a file URL ("file:///data/x" → "/data/x"); other texts as they are.
function localPath(url) {
    var text = String(url || "")
    if (text.indexOf("file://") !== 0)
        return text
    try {
        return decodeURIComponent(text.slice(7))
    } catch (error) {
        return text.slice(7)
    }
}

// The folder above a path, "" above the root.
function parentPath(path) {
    var text = String(path).replace(/\/+$/, "")
    if (text.length === 0)
        return ""
    var cut = text.lastIndexOf("/")
    return cut <= 0 ? (cut === 0 && text !== "/" ? "/" : "") : text.slice(0, cut)
}
