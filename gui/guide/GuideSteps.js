.pragma library
// The ten steps of the first-start guide and what moving between them does.

// Each step: its text, the part of the window it explains (a name the main view resolves to
// an item), the side of the box whose marker points at that part ("left", "right", "top",
// "bottom" or ""), and where the box stands when there is no such part (fractions of the
// window).
function steps() {
    return [
        { text: qsTr("Welcome to your <b>Orvane Raduziver.</b><br><br>Let us take you on a guided tour to get you started. Use the buttons below to navigate through the tour. You can also use the left and right arrow keys."),
          target: "", x: 0.5, y: 0.45, side: "" },
        { text: qsTr("The <b>main menu</b> holds:<br><b>Install from drive</b> searches a folder for installable content.<br><b>Start tour again</b> shows this tour.<br><b>Add existing libraries</b> finds libraries already on your drives.<br><b>Delete eLicenser libraries</b> removes old-format library folders.<br><b>Preferences</b> sets locations and options.<br><b>Create Support File</b> collects information for our support team.<br><b>Changelog</b> lists what is new, and <b>Logout</b> signs you out."),
          target: "menu", x: 0.02, y: 0.03, side: "left" },
        { text: qsTr("Quickly select multiple products simultaniously."),
          target: "bulk", x: 0.72, y: 0.03, side: "top" },
        { text: qsTr("Filter products with the options to the left:<br><br><b>NEW</b> products are the products you recently added.<br><b>Updates</b> will show updates for all your registered products.<br><b>Not Installed</b> shows your licensed products that are currently not installed.<br><b>Installed</b> lists all XQJ products on your system.<br><b>All</b> products available in our web shop can be viewed as well."),
          target: "filters", x: 0.02, y: 0.12, side: "left" },
        { text: qsTr("<b>Additionals</b> contain tutorial projects, notation-related material and more.<br><b>Dorico Wizard</b> lets you create custom Dorico Playback Templates for your XQJ libraries (Only available when Dorico is installed)."),
          target: "pages", x: 0.02, y: 0.38, side: "left" },
        { text: qsTr("The <b>Search Bar</b> above and the buttons in the upper right corner let you customize the view even further.<br>Search for a specific instrument, e.g., violin or horn, check out the Orvane Raduziver <b>Manual, sort your products</b> by name or size and switch between <b>List/Grid View.</b><br><b>Refresh</b> the view with the button in the upper right corner."),
          target: "search", x: 0.55, y: 0.08, side: "top" },
        { text: qsTr("<b>Show/Hide Progress</b> below provides you with a list of all running processes.<br>Click <b>Show Details</b> to get even more information."),
          target: "progress", x: 0.55, y: 0.62, side: "bottom" },
        { text: qsTr("The Progress Overview lets you <b>pause, resume</b> or <b>cancel</b> downloads and installations."),
          target: "taskList", x: 0.5, y: 0.5, side: "" },
        { text: qsTr("The center of the screen now displays <b>All</b> available XQJ products.<br>The <b>product tiles</b> display the essential information. Click on a product tile for more details.<br><br>Manage your products with the additional functions in the <b>context menu:</b><br><b>Right-click</b> on a product or click on the three dots to open it."),
          target: "grid", x: 0.5, y: 0.5, side: "" },
        { text: qsTr("That's it! Next, check your download and content locations in the preferences."),
          target: "", x: 0.5, y: 0.45, side: "" }
    ]
}

// Moving from step `index` by `direction` (+1 next, -1 previous) among `count` steps.
// Returns the new index (-1: the guide is over) and the window actions, in order:
// "openTaskView", "closeTaskView", "openSettings".
function move(index, direction, count) {
    var actions = []
    if (index === 7)
        actions.push("closeTaskView")
    if (direction > 0 && index === 6)
        actions.push("openTaskView")
    var next = index + direction
    if (direction > 0 && index === count - 1) {
        actions.push("openSettings")
        next = index
    }
    return { index: Math.max(0, next), actions: actions }
}

function previousVisible(index) { return index > 0 }
function skipVisible(index, count) { return index > 0 && index < count - 1 }

// Where a box of size (width, height) stands beside the target rectangle (x, y, width,
// height) with its marker on `side`, kept inside bounds (width, height) with a margin. With
// side "" it stands over the target's centre; without a target, at the step's fractions.
var Gap = 14
var MarkerOffset = 27
function place(step, target, boxWidth, boxHeight, bounds, margin) {
    var x, y
    if (!target) {
        x = step.x * bounds.width - (step.side === "" ? boxWidth / 2 : 0)
        y = step.y * bounds.height - (step.side === "" ? boxHeight / 2 : 0)
    } else if (step.side === "left") {
        x = target.x + target.width + Gap
        y = target.y + target.height / 2 - MarkerOffset
    } else if (step.side === "right") {
        x = target.x - boxWidth - Gap
        y = target.y + target.height / 2 - MarkerOffset
    } else if (step.side === "top") {
        x = target.x + target.width / 2 - boxWidth / 2
        y = target.y + target.height + Gap
    } else if (step.side === "bottom") {
        x = target.x + target.width / 2 - boxWidth / 2
        y = target.y - boxHeight - Gap
    } else {
        x = target.x + target.width / 2 - boxWidth / 2
        y = target.y + target.height / 2 - boxHeight / 2
    }
    return {
        x: Math.min(bounds.width - boxWidth - margin, Math.max(margin, x)),
        y: Math.min(bounds.height - boxHeight - margin, Math.max(margin, y))
    }
}
