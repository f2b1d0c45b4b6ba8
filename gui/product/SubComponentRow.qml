import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// One selectable part of a component: a box bound to its selection (drawn checked when
// installed), its name and size; clicking the name or the size toggles the box.
RowLayout {
    id: row
    property SubComponentObject sub: null
    property int productStatus: Logic.Status.Null
    property bool debugMode: false
    readonly property bool editable: sub !== null && Logic.subComponentEditable(sub, productStatus)
    spacing: Style.spacing

    function toggle() {
        if (editable)
            sub.enabled = !sub.enabled
    }

    StyledCheckBox {
        id: box
        objectName: "subComponentBox"
        checked: row.sub !== null && (row.sub.enabled || row.sub.installed)
        enabled: row.editable
        Accessible.name: row.sub ? row.sub.name : ""
        ToolTip.text: row.sub ? Logic.subComponentTooltip(row.sub) : ""
        onToggled: {
            row.sub.enabled = checked
            checked = Qt.binding(() => row.sub !== null && (row.sub.enabled || row.sub.installed))
        }
    }
    Label {
        Layout.fillWidth: true
        text: row.sub ? row.sub.name : ""
        elide: Text.ElideRight
        color: Style.textColorWhite
        opacity: row.editable ? Style.textOpacityHigh : Style.textOpacityMed
        font.pixelSize: Style.textSizeNormal
        TapHandler { onTapped: row.toggle() }
    }
    Label {
        visible: row.debugMode
        text: row.sub ? "#" + row.sub.requiredGroup : ""
        color: Style.statusColorOrange
        font.pixelSize: Style.textSizeSmall
    }
    Label {
        text: row.sub ? row.sub.sizeInstalled : ""
        color: Style.textColorWhite
        opacity: Style.textOpacityMed
        font.pixelSize: Style.textSizeSmall
        TapHandler { onTapped: row.toggle() }
    }
}
