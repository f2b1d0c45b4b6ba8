import QtQuick
import QtQuick.Controls
import Orvane
import gui
import "LocationChecks.js" as Checks

// A folder chooser whose choice passes the location checks before it is accepted. Each
// refusal offers to choose again; a network drive may still be used ("Use anyway").
Item {
    id: selector
    visible: false
    // "content": every check; "vst2": external drives refused; "none": no check.
    property string kind: "content"
    property string title: qsTr("Choose Folder")
    // The checks (the program's "utils").
    property Utils checks: null
    // Where the chooser opens: the location the choice replaces.
    property string startFolder
    readonly property alias chooser: dialog
    signal folderAccepted(url folder)

    function open() { dialog.open() }

    // Applies the checks to a chosen folder; accepts it or explains the refusal.
    function evaluate(folder, networkAccepted) {
        const problem = Checks.problem(kind, folder, checks, networkAccepted)
        if (problem === "") {
            folderAccepted(folder)
            return
        }
        if (problem === "network") {
            messages.show({ message: Checks.message(problem), acceptText: qsTr("Choose location"),
                            declineText: qsTr("Use anyway", "Ignore network drive warning"),
                            onAccepted: () => selector.open(), onDeclined: () => selector.evaluate(folder, true) })
            return
        }
        messages.show({ message: Checks.message(problem), acceptText: qsTr("Choose location"),
                        onAccepted: () => selector.open() })
    }

    FolderChooser {
        id: dialog
        parent: Overlay.overlay
        title: selector.title
        startFolder: selector.startFolder
        checks: selector.checks
        onAccepted: selector.evaluate(selectedFolder, false)
    }
    PopupHost { id: messages }
}
