import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui

// Chooses a location among the favourite paths or through the folder dialog with the
// location checks; a folder found through the dialog joins the favourites.
DialogFrame {
    id: popup
    property DownloadModel downloadModel: null
    property Utils checks: null
    // Where "Browse" opens: the location being replaced, by default the content location.
    property string startFolder: downloadModel && downloadModel.libraryLocation ? downloadModel.libraryLocation.pathUrl : ""
    signal pathChosen(url path)
    width: 600
    // The header it shows, which also names it for assistive technology.
    title: qsTr("Select location:")

    function choose(path) {
        popup.close()
        popup.pathChosen(path)
    }

    contentItem: ColumnLayout {
        spacing: Style.margin
        Label {
            text: popup.title
            color: Style.textColorWhite
            font.pixelSize: Style.headerSize3
        }
        ListView {
            id: favourites
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 300)
            clip: true
            spacing: 4
            model: popup.downloadModel ? popup.downloadModel.favoritePaths : null
            ScrollBar.vertical: CustomScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property StorageObject object
                width: ListView.view.width
                hoverEnabled: true
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.object.pathString
                onClicked: popup.choose(entry.object.pathUrl)
                background: Rectangle {
                    radius: Style.cornerRadius
                    color: entry.hovered ? Style.hoverColor : Style.backgroundColorDark
                    FocusFrame { shown: entry.visualFocus }
                }
                contentItem: Column {
                    spacing: 2
                    TooltipLabel {
                        width: parent.width
                        text: entry.object.pathString
                        font.pixelSize: Style.textSizeLarge
                    }
                    Label {
                        text: qsTr("Available: ") + entry.object.freeSpaceString + "   "
                              + qsTr("Total: ") + entry.object.totalSpaceString + "   "
                              + qsTr("Format: ") + entry.object.fileSystemType
                        color: Style.textColorWhite
                        opacity: Style.textOpacityMed
                        font.pixelSize: Style.textSizeSmall
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Style.spacing
            FlatButton {
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            RectangleButton {
                text: qsTr("Browse", "Browse Explorer")
                onClicked: selector.open()
            }
        }
    }

    FolderSelector {
        id: selector
        kind: "content"
        title: popup.title
        checks: popup.checks
        startFolder: popup.startFolder
        onFolderAccepted: folder => {
            if (popup.downloadModel)
                popup.downloadModel.appendToFavoritePaths(folder)
            popup.choose(folder)
        }
    }
}
