import QtQuick
import QtQuick.Controls
import gui

// "Sort by" with a menu of entries { text, property, descending }; the entry matching the
// current key and order is checked.
FlatButton {
    id: control
    // An array of maps { text, property, descending }.
    property var entries: []
    property string sortProperty
    property bool descending: false
    signal chosen(string property, bool descending)

    readonly property string currentText: {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].property === sortProperty && entries[i].descending === descending)
                return entries[i].text
        }
        return ""
    }
    text: qsTr("Sort by") + (currentText.length > 0 ? ": " + currentText : "")
    Accessible.name: qsTr("Sort by")
    onClicked: menu.popup(control, 0, control.height)

    StyledMenu {
        id: menu
        Instantiator {
            model: control.entries
            delegate: StyledMenuItem {
                // One map of the entries.
                required property var modelData
                text: modelData.text
                checkable: true
                checked: modelData.property === control.sortProperty && modelData.descending === control.descending
                onTriggered: control.chosen(modelData.property, modelData.descending)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
