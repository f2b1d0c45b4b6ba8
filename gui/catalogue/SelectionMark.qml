import QtQuick
import gui
import "CatalogueLogic.js" as Logic

// A tile's selection in bulk mode, read-only: checked for a product selected in full or in
// part. The tile takes the clicks.
Rectangle {
    id: mark
    property int selection: 0
    implicitWidth: 26
    implicitHeight: 26
    radius: Style.cornerRadius
    color: Style.shadeColor
    Image {
        anchors.centerIn: parent
        source: Style.iconSource(Logic.bulkChecked(mark.selection) ? "qrc:/img/icons/box_checked" : "qrc:/img/icons/box_empty",
                                 Logic.bulkChecked(mark.selection))
        sourceSize.width: 22
        sourceSize.height: 22
    }
}
