import QtQuick
import QtQuick.Controls
import QtTest
import gui
import TestFolders 1.0

// The folder chooser over real folders: where it opens, what "Choose Folder" picks, the
// keyboard, the path field, and the location popup's "Browse" opening in its location.
TestCase {
    id: test
    name: "FolderChooser"
    when: windowShown
    visible: true
    width: 900
    height: 700

    property string root

    Component {
        id: chooserComponent
        FolderChooser { checks: FolderFixture }
    }
    Component {
        id: pathComponent
        PathPopup { checks: FolderFixture }
    }
    SignalSpy { id: accepted; signalName: "accepted" }

    function initTestCase() {
        root = FolderFixture.makeTree()
    }
    function open(start) {
        const chooser = createTemporaryObject(chooserComponent, test, { startFolder: start })
        accepted.target = chooser
        accepted.clear()
        chooser.open()
        tryCompare(chooser, "opened", true)
        return chooser
    }
    function part(chooser, name) { return findChild(chooser.contentItem, name) }

    // It opens in the offered folder (a path or a URL; a missing one gives the nearest folder
    // above it), highlights nothing in it, and "Choose Folder" picks the folder shown.
    function test_opensThereAndChoosesTheFolderShown_data() {
        return [
            { tag: "path", start: "", shown: "" },
            { tag: "url", start: "file://{root}/beta", shown: "/beta" },
            { tag: "missing", start: "{root}/gone/deeper", shown: "" }
        ]
    }
    function test_opensThereAndChoosesTheFolderShown(data) {
        const chooser = open((data.start || "{root}").replace("{root}", root))
        compare(chooser.currentPath, root + data.shown)
        const list = part(chooser, "folderList")
        tryCompare(list, "count", data.shown === "" ? 3 : 0)
        compare(list.currentIndex, -1)
        verify(part(chooser, "folderPath").visible)
        compare(part(chooser, "folderPath").text, root + data.shown)
        compare(chooser.background.color, Style.backgroundColor)
        mouseClick(part(chooser, "chooserChoose"))
        compare(accepted.count, 1)
        compare(String(chooser.selectedFolder), "file://" + root + data.shown)
    }

    // The keyboard: the arrows and Enter open a subfolder, an empty one can be chosen,
    // Backspace goes up, Escape closes without a choice.
    function test_keyboard() {
        const chooser = open(root)
        const list = part(chooser, "folderList")
        tryCompare(list, "count", 3)
        verify(list.activeFocus)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(chooser.currentPath, root + "/empty")
        tryVerify(() => part(chooser, "noSubfolders").visible)
        compare(list.count, 0)
        keyClick(Qt.Key_Backspace)
        compare(chooser.currentPath, root)
        tryCompare(list, "count", 3)
        keyClick(Qt.Key_Escape)
        tryCompare(chooser, "visible", false)
        compare(accepted.count, 0)

        const again = open(root + "/empty")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        verify(part(again, "chooserChoose").activeFocus)
        keyClick(Qt.Key_Return)
        compare(accepted.count, 1)
        compare(String(again.selectedFolder), "file://" + root + "/empty")
    }

    // A path typed into the field and confirmed is opened; one that does not exist is named
    // and the folder shown stays.
    function test_pathField() {
        const chooser = open(root)
        const field = part(chooser, "folderPath")
        field.forceActiveFocus()
        field.text = root + "/alpha/inner"
        keyClick(Qt.Key_Return)
        compare(chooser.currentPath, root + "/alpha/inner")
        verify(!part(chooser, "folderProblem").visible)
        field.text = root + "/nothing"
        keyClick(Qt.Key_Return)
        compare(chooser.currentPath, root + "/alpha/inner")
        verify(part(chooser, "folderProblem").visible)
        mouseClick(part(chooser, "parentFolderButton"))
        compare(chooser.currentPath, root + "/alpha")
        chooser.close()
    }

    // "Browse" of a location popup opens the chooser in the location it replaces.
    function test_browseOpensInTheLocation() {
        const popup = createTemporaryObject(pathComponent, test, { startFolder: root + "/beta" })
        popup.open()
        tryCompare(popup, "opened", true)
        mouseClick(findAll(popup.contentItem, item => item.text === "Browse")[0])
        const chooser = findChild(popup, "folderChooser")
        tryCompare(chooser, "opened", true)
        compare(chooser.currentPath, root + "/beta")
        chooser.close()
        popup.close()
    }
    function findAll(item, match, found) {
        found = found || []
        if (!item)
            return found
        if (match(item))
            found.push(item)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            findAll(children[i], match, found)
        return found
    }
}
