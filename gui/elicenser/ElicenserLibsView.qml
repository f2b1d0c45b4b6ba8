import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui
import "ElicenserLogic.js" as Logic
import "../shell/ShellLogic.js" as ShellLogic

// The folders the old-format library scan found: the user picks the ones to delete, all of
// them, those of one player line or one by one, and starts the deletion.
DialogFrame {
    id: view
    // ElicenserLibModel.
    property ElicenserLibModel model: null
    // The three buttons' state, a map { all, zo, ka } that Logic.toggleSelection works on.
    property var selection: ({ all: false, zo: false, ka: false })

    // The deletion started; the progress view takes over.
    signal deletionStarted()

    width: 700
    height: Overlay.overlay ? Overlay.overlay.height - 100 : 600
    padding: 20
    title: ShellLogic.titleOf(intro.text)

    function toggle(button, checked) {
        const result = Logic.toggleSelection(view.selection, button, checked)
        view.selection = result.state
        allButton.checked = result.state.all
        zoButton.checked = result.state.zo
        kaButton.checked = result.state.ka
        for (const [kind, selected] of result.calls) {
            if (kind === "zo")
                view.model.selectElicenserZO(selected)
            else
                view.model.selectElicenserKA(selected)
        }
    }
    function deleteSelected() {
        if (view.model.deleteElicenserLibs())
            view.deletionStarted()
        view.close()
    }

    contentItem: ColumnLayout {
        spacing: Style.margin
        Label {
            id: intro
            Layout.fillWidth: true
            text: qsTr("Please select all XQJ eLicenser libraries you want to remove:")
            wrapMode: Text.Wrap
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            font.letterSpacing: Style.textSpacing
        }
        RowLayout {
            spacing: Style.spacing
            FlatButton {
                id: allButton
                objectName: "allButton"
                checkable: true
                text: qsTr("All", "Select all libraries")
                onToggled: view.toggle("all", checked)
            }
            FlatButton {
                id: zoButton
                objectName: "zoButton"
                checkable: true
                text: qsTr("Orvane Instruments")
                onToggled: view.toggle("zo", checked)
            }
            FlatButton {
                id: kaButton
                objectName: "kaButton"
                checkable: true
                text: qsTr("Kalrion Player")
                onToggled: view.toggle("ka", checked)
            }
        }
        ListView {
            id: list
            objectName: "folderList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: view.model ? view.model.eliViewModel : null
            ScrollBar.vertical: CustomScrollBar {}
            delegate: RowLayout {
                id: row
                required property ElicenserLibObject object
                width: ListView.view.width
                spacing: Style.spacing
                StyledCheckBox {
                    checked: row.object.enabled
                    onToggled: row.object.enabled = checked
                    Accessible.name: row.object.folderName
                }
                TooltipLabel {
                    Layout.preferredWidth: 200
                    text: row.object.folderName
                }
                TooltipLabel {
                    Layout.fillWidth: true
                    text: row.object.fullPath
                    opacity: Style.textOpacityMed
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Style.spacing
            FlatButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: view.close()
            }
            RectangleButton {
                objectName: "deleteButton"
                text: qsTr("Delete")
                onClicked: view.deleteSelected()
            }
        }
    }
}
