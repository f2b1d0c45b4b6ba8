import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Orvane
import gui
import "../shell/ShellLogic.js" as Logic

// The program's folder chooser. It opens in the offered folder (or the nearest folder above
// it that exists), lists its subfolders (a click or Enter opens one, Backspace goes up) and
// chooses the folder it shows, which its path field names; a path typed there and confirmed
// with Enter is opened. Nothing inside is preselected, so "Choose Folder" never picks a
// subfolder the user did not open.
DialogFrame {
    id: chooser
    objectName: "folderChooser"
    // Where it opens: a folder's URL or path.
    property string startFolder
    // Whether a path is an existing folder: existingFolderUrl(path) (the program's "utils").
    property Utils checks: null
    // The chosen folder, once accepted.
    property url selectedFolder
    // The folder shown (the list model tells its own changes only once it has read them).
    property url currentFolder
    readonly property string currentPath: Logic.localPath(currentFolder)
    readonly property string parentPath: Logic.parentPath(currentPath)
    property string problem

    width: 640
    height: 480
    title: qsTr("Choose Folder")

    // The folder of a path that exists, else the nearest existing folder above it.
    function existingFolder(path) {
        let candidate = String(path)
        while (candidate.length > 0) {
            const found = chooser.checks ? String(chooser.checks.existingFolderUrl(candidate)) : ""
            if (found.length > 0)
                return found
            candidate = Logic.parentPath(candidate)
        }
        return "file:///"
    }
    function show(folder) {
        problem = ""
        currentFolder = folder
        list.currentIndex = -1
    }
    // A path typed into the field.
    function goTo(path) {
        const trimmed = String(path).trim()
        const found = chooser.checks && trimmed.length > 0 ? String(chooser.checks.existingFolderUrl(trimmed)) : ""
        if (found.length === 0) {
            problem = qsTr("The folder \"%1\" does not exist.").arg(trimmed)
            return
        }
        show(found)
    }
    function goUp() {
        if (parentPath.length > 0)
            show(existingFolder(parentPath))
    }
    function choose() {
        selectedFolder = currentFolder
        accept()
    }

    onAboutToShow: show(existingFolder(Logic.localPath(startFolder)))
    onOpened: list.forceActiveFocus(Qt.TabFocusReason)

    FolderListModel {
        id: folders
        showFiles: false
        showDirs: true
        showDotAndDotDot: false
        showHidden: false
        sortCaseSensitive: false
        folder: chooser.currentFolder
        // A new listing highlights no row until the user moves to one.
        onStatusChanged: if (status === FolderListModel.Ready) list.currentIndex = -1
    }

    contentItem: ColumnLayout {
        spacing: Style.spacing
        Label {
            Layout.fillWidth: true
            text: chooser.title
            elide: Text.ElideRight
            color: Style.textColorWhite
            font.pixelSize: Style.headerSize3
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            IconButton {
                objectName: "parentFolderButton"
                iconBase: "qrc:/img/icons/arrow_up"
                text: qsTr("Parent folder")
                ToolTip.text: text
                enabled: chooser.parentPath.length > 0
                onClicked: chooser.goUp()
            }
            StyledTextField {
                id: pathField
                objectName: "folderPath"
                Layout.fillWidth: true
                text: chooser.currentPath
                Accessible.name: qsTr("Folder path")
                onAccepted: chooser.goTo(text)
            }
        }
        Label {
            objectName: "folderProblem"
            Layout.fillWidth: true
            visible: text.length > 0
            text: chooser.problem
            wrapMode: Text.Wrap
            color: Style.statusColorOrange
            font.pixelSize: Style.textSizeNormal
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Style.cornerRadius
            color: Style.backgroundColorDark
            border.color: Style.borderColor
            FocusFrame { shown: list.activeFocus }

            ListView {
                id: list
                objectName: "folderList"
                anchors.fill: parent
                anchors.margins: 2
                clip: true
                model: folders
                activeFocusOnTab: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: CustomScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: chooser.currentPath
                Keys.onReturnPressed: if (currentIndex >= 0) chooser.show(folders.get(currentIndex, "fileUrl"))
                Keys.onEnterPressed: if (currentIndex >= 0) chooser.show(folders.get(currentIndex, "fileUrl"))
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        chooser.goUp()
                        event.accepted = true
                    }
                }
                delegate: ItemDelegate {
                    id: entry
                    required property int index
                    required property string fileName
                    required property url fileUrl
                    width: ListView.view.width
                    height: 32
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    text: fileName
                    font.pixelSize: Style.textSizeNormal
                    Accessible.role: Accessible.ListItem
                    Accessible.name: fileName
                    Accessible.selected: ListView.isCurrentItem
                    onClicked: chooser.show(fileUrl)
                    contentItem: IconLabel {
                        iconBase: "qrc:/img/icons/folder"
                        text: entry.fileName
                        highlighted: entry.hovered || entry.ListView.isCurrentItem
                    }
                    background: Rectangle {
                        radius: Style.cornerRadius
                        color: entry.ListView.isCurrentItem && entry.ListView.view.activeFocus ? Style.pressedColor
                             : entry.hovered ? Style.hoverColor : Style.transparent
                    }
                }
                Label {
                    objectName: "noSubfolders"
                    anchors.centerIn: parent
                    visible: list.count === 0 && folders.status === FolderListModel.Ready
                    text: qsTr("This folder has no subfolders.")
                    color: Style.textColorWhite
                    opacity: Style.textOpacityMed
                    font.pixelSize: Style.textSizeNormal
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Style.spacing
            FlatButton {
                objectName: "chooserCancel"
                text: qsTr("Cancel")
                onClicked: chooser.close()
            }
            RectangleButton {
                objectName: "chooserChoose"
                text: qsTr("Choose Folder")
                Accessible.description: chooser.currentPath
                onClicked: chooser.choose()
            }
        }
    }
}
