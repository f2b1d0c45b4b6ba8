import QtQuick
import QtQuick.Controls
import gui
import "ShellLogic.js" as Logic

// The main menu; as wide as its widest entry plus 20.
Menu {
    id: menu
    signal installFromDrive()
    signal startTour()
    signal addExistingLibraries()
    signal deleteElicenserLibraries()
    signal preferences()
    signal supportFile()
    signal changelog()
    signal logout()

    width: Logic.menuWidth([install.implicitWidth, tour.implicitWidth, existing.implicitWidth, elicenser.implicitWidth,
                            prefs.implicitWidth, support.implicitWidth, notes.implicitWidth, out.implicitWidth])
    background: Rectangle {
        implicitWidth: 200
        color: Style.backgroundColorDark
        border.color: Style.borderColor
        radius: Style.cornerRadius
    }

    component Entry: MenuItem {
        id: entry
        font.pixelSize: Style.textSizeLarge
        Accessible.name: text
        contentItem: Text {
            leftPadding: Style.spacing
            text: entry.text
            font: entry.font
            color: entry.highlighted ? Style.primaryColorVariant : Style.textColorWhite
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.highlighted ? Style.hoverColor : Style.transparent
            radius: Style.cornerRadius
        }
    }

    Entry { id: install; text: qsTr("Install from drive"); onTriggered: menu.installFromDrive() }
    Entry { id: tour; text: qsTr("Start tour again"); onTriggered: menu.startTour() }
    Entry { id: existing; text: qsTr("Add existing libraries"); onTriggered: menu.addExistingLibraries() }
    Entry { id: elicenser; text: qsTr("Delete eLicenser libraries"); onTriggered: menu.deleteElicenserLibraries() }
    Entry { id: prefs; text: qsTr("Preferences"); onTriggered: menu.preferences() }
    Entry { id: support; text: qsTr("Create Support File") + " (Ctrl+S)"; onTriggered: menu.supportFile() }
    Entry { id: notes; text: qsTr("Orvane Raduziver Changelog"); onTriggered: menu.changelog() }
    Entry { id: out; text: qsTr("Logout"); onTriggered: menu.logout() }
}
