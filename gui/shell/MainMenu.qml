import QtQuick
import QtQuick.Controls
import gui
import "ShellLogic.js" as Logic

// The main menu; as wide as its widest entry plus 20.
StyledMenu {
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
    component Entry: StyledMenuItem {}

    Entry { id: install; text: qsTr("Install from drive"); onTriggered: menu.installFromDrive() }
    Entry { id: tour; text: qsTr("Start tour again"); onTriggered: menu.startTour() }
    Entry { id: existing; text: qsTr("Add existing libraries"); onTriggered: menu.addExistingLibraries() }
    Entry { id: elicenser; text: qsTr("Delete eLicenser libraries"); onTriggered: menu.deleteElicenserLibraries() }
    Entry { id: prefs; text: qsTr("Preferences"); onTriggered: menu.preferences() }
    Entry { id: support; text: qsTr("Create Support File") + " (Ctrl+S)"; onTriggered: menu.supportFile() }
    Entry { id: notes; text: qsTr("Orvane Raduziver Changelog"); onTriggered: menu.changelog() }
    Entry { id: out; text: qsTr("Logout"); onTriggered: menu.logout() }
}
