import QtQuick
import QtQuick.Controls
import QtTest
import gui
import OrvaneTestDoubles 1.0

// The preferences at their 800 x 600, after the first sign-in and later: the speed-limit
// field lies wholly inside the page, above the buttons, and takes a click anywhere on it.
TestCase {
    id: test
    name: "SettingsView"
    when: windowShown
    visible: true
    width: 1280
    height: 720

    StorageObjectDouble {
        id: location
        property string pathString: "/data"
        property url pathUrl: "file:///data"
        property string freeSpaceString: "1 GB"
    }
    DownloadModelDouble {
        id: fakeDownloads
        property var downloadLocation: location
        property var libraryLocation: location
        property string vst2Location: "/opt/common/VST2"
        property bool vksAutoInstall: false
        property bool speedDisplayMbit: true
        property int speedLimit: 0
        property var favoritePaths: null
    }
    Component {
        id: settingsComponent
        SettingsView { downloadModel: fakeDownloads }
    }

    function findAll(item, match, found) {
        found = found || []
        if (match(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            findAll(item.children[i], match, found)
        return found
    }
    function rectOf(item, view) { return item.mapToItem(view.contentItem, 0, 0, item.width, item.height) }

    function test_speedLimitField_data() {
        return [ { tag: "first sign-in", first: true, below: "Confirm Settings" },
                 { tag: "later", first: false, below: "Reset Database" } ]
    }
    function test_speedLimitField(data) {
        const view = createTemporaryObject(settingsComponent, test, { firstLogin: data.first })
        view.open()
        tryCompare(view, "opened", true)
        const box = findAll(view.contentItem, item => item.objectName === "speedLimitBox")[0]
        verify(box)
        let page = box.parent
        while (page && page.contentHeight === undefined)
            page = page.parent
        const field = rectOf(box, view)
        const shown = rectOf(page, view)
        verify(field.y >= shown.y && field.y + field.height <= shown.y + shown.height, "the field is cut off")
        const button = findAll(view.contentItem, item => item.text === data.below && item.visible)[0]
        verify(rectOf(button, view).y >= shown.y + shown.height, "the buttons overlap the page")
        mouseClick(box, box.width / 2, box.height * 0.75)
        verify(box.activeFocus)
        view.close()
    }
}
