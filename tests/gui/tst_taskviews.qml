import QtQuick
import QtQuick.Controls
import QtTest
import gui
import Orvane
import CatalogueRecords 1.0 as Records
import OrvaneTestDoubles 1.0
import "qrc:/gui/gui/tasks/TaskLogic.js" as Logic

// The task views: a row and the compact display with stand-in tasks, the speed graph, the
// downloads view's status line and the bulk panel with a stand-in download model.
TestCase {
    id: test
    name: "TaskViews"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    property var removed: []

    component FakeTask: TaskDouble {
        downloadName: "Download: Strings - Core"
        downloadType: Logic.Type.LibDownload
        statusText: "Downloading..."
        running: true
        paused: false
        retryPossible: true
        progress: 0.5
        sizeFrom: "1 GB"
        sizeTo: "2 GB"
        timeLeft: 10
        speed: 1000
        source: "/downloads/pkg"
        destination: "/content"
    }
    component Location: StorageObjectDouble {
        property string pathString: "/data"
        property url pathUrl
        property string freeSpaceString: "10 GB"
    }
    DownloadModelDouble {
        id: model
        property var downloads: null
        property int downloadFinishedCount: 0
        property string overallSizeLeft: ""
        property string overallTimeLeft: ""
        property string overallSpeed: ""
        property var speedDisplayValues: []
        property real speedDisplayAverage: 0
        property real speedDisplayMax: 0
        property string speedDisplayAverageFormatted: ""
        property bool speedDisplayRunning: false
        property bool speedDisplayMbit: false
        property int speedLimit: 0
        property int bulkTask: 0
        property string bulkStatus: ""
        property string bulkSelectedCount: "2 products selected"
        property string bulkDownloadSizeNeeded: "1 GB"
        property string bulkInstallSizeNeededLibs: "2 GB"
        property string bulkInstallSizeNeededSoft: "3 GB"
        property Location downloadLocation: Location {}
        property Location libraryLocation: Location {}
        property Location applicationLocation: Location {}
        property int started: 0
        signal updateStatusMessage(string message)
        function removeDownloadFromList(id) { test.removed.push(id) }
        function startBulkTask() { ++started }
        function checkBulkTaskPossible() {}
    }

    // The program's folder test: only "/own/package" is a folder here.
    UtilsDouble {
        id: folders
        folders: ["/own/package"]
    }

    Component { id: taskComponent; FakeTask {} }
    Component { id: rowComponent; DownloadDelegate { width: 900 } }
    Component { id: compactComponent; DownloadDelegateCompact { width: 500 } }
    Component { id: graphComponent; SpeedDisplay { width: 300; height: 80 } }
    Component { id: bulkComponent; BulkTaskView { width: 1000; height: 160 } }
    Component { id: viewComponent; DownloadView { width: 1000; height: 80 } }

    function init() { removed = [] }

    function test_logic_data() {
        const t = Logic.Type, s = Logic.Status
        return [
            { tag: "close: running download", fn: "closeVisible", args: [t.LibDownload, 0], result: true },
            { tag: "close: running copy", fn: "closeVisible", args: [t.CopyMoveProduct, 0], result: false },
            { tag: "close: finished copy", fn: "closeVisible", args: [t.CopyMoveProduct, s.Finished], result: true },
            { tag: "close: cancelled removal", fn: "closeVisible", args: [t.RemoveProduct, s.Cancelled], result: false },
            { tag: "pause: running download", fn: "pauseVisible", args: [t.SoftDownload, true, 0], result: true },
            { tag: "pause: running install", fn: "pauseVisible", args: [t.LibInstall, true, 0], result: false },
            { tag: "pause: cancelled download", fn: "pauseVisible", args: [t.LibDownload, true, s.Cancelled], result: false },
            { tag: "bar: running", fn: "barColour", args: [0, "accent"], result: "accent" },
            { tag: "bar: finished", fn: "barColour", args: [s.Finished, "accent"], result: "green" },
            { tag: "bar: keeps orange after a retry", fn: "barColour", args: [0, "orange"], result: "orange" },
            { tag: "details: idle", fn: "detailsVisible", args: [false, false, 0], result: false },
            { tag: "details: cancelled", fn: "detailsVisible", args: [false, false, s.Cancelled], result: true },
            { tag: "warning: running setup", fn: "cancelWarning", args: [t.SoftInstall, true], result: true },
            { tag: "warning: running VKS install", fn: "cancelWarning", args: [t.VKSInstall, true], result: false },
            { tag: "indeterminate at 0", fn: "indeterminate", args: [0, 0], result: true },
            { tag: "percent", fn: "percentText", args: [0.129], result: "12 %" },
            { tag: "download row for download only", fn: "downloadRowVisible", args: [DownloadModel.BulkDownload], result: true },
            { tag: "download row for move", fn: "downloadRowVisible", args: [DownloadModel.BulkMove], result: false },
            { tag: "content row for download only", fn: "contentRowVisible", args: [DownloadModel.BulkDownload], result: false },
            { tag: "applications row for removal", fn: "applicationsRowVisible", args: [DownloadModel.BulkUninstall], result: true },
        ]
    }
    function test_logic(data) {
        compare(Logic[data.fn].apply(null, data.args), data.result)
    }

    function test_progressBar_data() {
        return [
            { tag: "not started", progress: 0.0, status: 0, indeterminate: true, colour: "accent" },
            { tag: "cancelled before it ran", progress: 0.1, status: 14, indeterminate: false, colour: "orange" },
            // A failure before any byte arrived: an empty orange bar, no block that looks busy.
            { tag: "failed at 0", progress: 0.0, status: 14, indeterminate: false, colour: "orange" },
            { tag: "finished", progress: 1.0, status: 13, indeterminate: false, colour: "green" },
        ]
    }
    function test_progressBar(data) {
        const task = createTemporaryObject(taskComponent, test, { progress: data.progress, downloadStatus: data.status })
        const row = createTemporaryObject(rowComponent, test, { task: task })
        const bar = findChild(row, "progressFill").parent.parent
        compare(bar.indeterminate, data.indeterminate)
        compare(bar.colour, data.colour)
        if (!data.indeterminate)
            verify(Math.abs(findChild(row, "progressFill").width - data.progress * bar.width) < 1)
    }

    function test_closeButton_data() {
        return [
            { tag: "running copy", type: 4, running: true, status: 0, visible: false },
            { tag: "finished copy", type: 4, running: false, status: 13, visible: true, action: "remove" },
            { tag: "running download", type: 1, running: true, status: 0, visible: true, action: "stop" },
            { tag: "cancelled install", type: 3, running: false, status: 14, visible: true, action: "remove" },
        ]
    }
    function test_closeButton(data) {
        const task = createTemporaryObject(taskComponent, test, { downloadType: data.type, running: data.running,
                                                                  downloadStatus: data.status })
        const row = createTemporaryObject(rowComponent, test, { task: task, downloadModel: model })
        const close = findChild(row, "closeButton")
        compare(close.visible, data.visible)
        if (!data.visible)
            return
        mouseClick(close)
        compare(task.stopCount, data.action === "stop" ? 1 : 0)
        compare(test.removed, data.action === "remove" ? [task.objectID] : [])
    }

    function test_pauseToggles() {
        const task = createTemporaryObject(taskComponent, test, {})
        const row = createTemporaryObject(rowComponent, test, { task: task })
        const pause = findChild(row, "pauseButton")
        verify(pause.visible && pause.enabled)
        mouseClick(pause)
        compare(task.pauseCount, 1)
        compare(task.resumeCount, 0)
        verify(pause.checked)
        mouseClick(pause)
        compare(task.pauseCount, 1)
        compare(task.resumeCount, 1)
        // The button follows the task when it is paused from elsewhere (pause all).
        task.paused = true
        verify(pause.checked)
        task.downloadStatus = 14
        verify(!pause.visible)
    }

    function test_compactDisplay() {
        const task = createTemporaryObject(taskComponent, test, { progress: 0.42 })
        const compact = createTemporaryObject(compactComponent, test, { downloadInfo: task, downloadModel: model })
        compare(findChild(compact, "percent").text, "42 %")
        verify(findChild(compact, "transferFigures").visible)
        compare(findChild(compact, "statusLine").text, "Downloading...")
        mouseClick(findChild(compact, "pauseButton"))
        compare(task.pauseCount, 1)
        task.running = false
        task.downloadStatus = 13
        verify(!findChild(compact, "pauseButton").visible)
        mouseClick(findChild(compact, "closeButton"))
        compare(test.removed, [task.objectID])
    }

    function test_rowDetails() {
        const task = createTemporaryObject(taskComponent, test, { downloadType: 3, running: false })
        const row = createTemporaryObject(rowComponent, test, { task: task })
        verify(!findChild(row, "statusLine").visible)
        row.showDetails = true
        verify(findChild(row, "statusLine").visible)
        verify(!findChild(row, "transferFigures").visible) // an install has no transfer figures
        let toggled = 0
        row.runningToggled.connect(() => ++toggled)
        task.running = true
        compare(toggled, 1)
    }

    function test_emptySpeedGraph() {
        const graph = createTemporaryObject(graphComponent, test, {})
        graph.canvas.requestPaint()
        tryVerify(() => graph.canvas.drawnAverageY >= 0)
        compare(graph.canvas.drawnPoints.length, 0)
        compare(graph.canvas.drawnAverageY, graph.height)
    }

    function test_speedGraphScale() {
        const graph = createTemporaryObject(graphComponent, test, { values: [0, 50, 100, 25], maximum: 100, average: 50 })
        graph.canvas.requestPaint()
        tryVerify(() => graph.canvas.drawnPoints.length === 4)
        const points = graph.canvas.drawnPoints
        compare(points[1].x, 1 * (300 - 20) / 4)
        compare(points[2].y, 8)            // the top tenth stays free
        compare(points[0].y, 80)
        compare(graph.canvas.drawnAverageY, 80 - 0.5 * 72)
    }

    function test_statusMessageShowsAndHides() {
        const view = createTemporaryObject(viewComponent, test, { downloadModel: model })
        const label = findChild(view, "statusMessage")
        verify(!label.visible)
        model.updateStatusMessage("Download started:\nStrings")
        verify(label.visible)
        compare(label.text, "Download started:\nStrings")
        verify(!findChild(view, "pauseAllButton").visible)
        model.speedDisplayRunning = true
        view.fullViewVisible = true
        verify(findChild(view, "pauseAllButton").visible)
        verify(!findChild(view, "pauseAllButton").enabled) // the list is empty
        model.speedDisplayRunning = false
    }

    function test_bulkPanel_data() {
        return [
            { tag: "install", task: 0, label: "Install", rows: [true, true, true] },
            { tag: "download only", task: 1, label: "Download", rows: [true, false, false] },
            { tag: "uninstall", task: 2, label: "Uninstall", rows: [false, true, true] },
            { tag: "move", task: 3, label: "Move", rows: [false, true, false] },
            { tag: "copy", task: 4, label: "Copy", rows: [false, true, false] },
        ]
    }
    function test_bulkPanel(data) {
        model.bulkTask = data.task
        model.bulkStatus = ""
        model.started = 0
        const panel = createTemporaryObject(bulkComponent, test, { downloadModel: model })
        const button = findChild(panel, "bulkAction")
        compare(button.text, data.label)
        compare([findChild(panel, "downloadRow").visible, findChild(panel, "contentRow").visible,
                 findChild(panel, "applicationsRow").visible], data.rows)
        compare(panel.contentSizeLabel(data.task), data.task === 2 ? "Freed up space (Content): " : "Required: ")
        compare(panel.contentTitle(data.task), data.task >= 3 ? "Target Location:" : "Content Location:")

        model.bulkStatus = "At least one product has to be selected."
        verify(!button.enabled)
        const status = findChild(panel, "bulkStatus")
        verify(status.visible)
        compare(String(status.color), String(Style.statusColorOrange))
        mouseClick(button)
        compare(model.started, 0)

        model.bulkStatus = ""
        verify(button.enabled)
        // The program's buttons, not the stock grey ones.
        compare(String(button.background.color), String(Style.primaryColor))
        let left = 0, opened = 0
        panel.leaveBulkMode.connect(() => ++left)
        panel.openDownloads.connect(() => ++opened)
        mouseClick(button)
        compare(model.started, 1)
        compare(left, 1)
        compare(opened, 1)
    }

    // "From:" names an install's source while it runs or failed; once finished only a folder
    // of the user's own, which the install leaves in place.
    function test_sourceLine_data() {
        return [
            { tag: "running install", status: 0, running: true, source: "/downloads/pkg/package.xqjinfo", shown: true },
            { tag: "failed install", status: 14, running: false, source: "/downloads/pkg/package.xqjinfo", shown: true },
            { tag: "finished from a download", status: 13, running: false, source: "/downloads/pkg/package.xqjinfo", shown: false },
            { tag: "finished from the user's folder", status: 13, running: false, source: "/own/package", shown: true }
        ]
    }
    function test_sourceLine(data) {
        const task = createTemporaryObject(taskComponent, test, { downloadType: Logic.Type.LibInstall, running: data.running,
                                                                  downloadStatus: data.status, source: data.source })
        const row = createTemporaryObject(rowComponent, test, { task: task, utils: folders, showDetails: true })
        const from = findAll(row, item => String(item.text).indexOf("From: ") === 0)[0]
        compare(from.visible, data.shown)
    }

    // The collapsed strip while a transfer runs: every figure and the graph's legend inside its
    // 80 pixels, the legend beside the graph (no line runs through it), and "Show Details"
    // there, which opens the full view with the details; the full view's search field is the
    // program's own.
    function test_stripLayout() {
        model.overallSizeLeft = "3.2 GB"
        model.overallTimeLeft = "4 min"
        model.overallSpeed = "12 MB/s"
        model.speedLimit = 2000
        model.speedDisplayRunning = true
        const view = createTemporaryObject(viewComponent, test, { downloadModel: model })
        waitForRendering(view)
        const graph = findAll(view, item => item.canvas !== undefined)[0]
        const graphRect = graph.mapToItem(view, 0, 0, graph.width, graph.height)
        const labels = findAll(view, item => item.visible && item.text !== undefined && String(item.text).length > 0
                                             && item.font !== undefined && item.width > 0 && item.objectName !== "statusMessage")
        verify(labels.length >= 6)
        for (const label of labels) {
            const r = label.mapToItem(view, 0, 0, label.width, label.height)
            verify(r.y >= 0 && r.y + r.height <= view.height, label.text + " lies outside the strip")
            verify(r.x + r.width <= graphRect.x || r.x >= graphRect.x + graphRect.width,
                   label.text + " lies over the graph")
        }
        const details = findChild(view, "detailsButton")
        const tasks = createTemporaryObject(listComponent, test)
        tasks.add(createTemporaryObject(taskComponent, test))
        model.downloads = tasks
        verify(details.visible)
        mouseClick(details)
        verify(view.fullViewVisible)
        verify(view.showDetails)
        const search = findChild(view, "taskSearch")
        verify(search.visible)
        compare(String(search.background.color), String(Style.backgroundColorDark))
        model.downloads = null
        model.overallSizeLeft = ""
        model.overallTimeLeft = ""
        model.overallSpeed = ""
        model.speedLimit = 0
        model.speedDisplayRunning = false
    }
    Component { id: listComponent; Records.ObjectModel {} }

    function findAll(item, match, found) {
        found = found || []
        if (match(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            findAll(item.children[i], match, found)
        return found
    }
}
