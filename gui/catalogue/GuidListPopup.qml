import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import ObjectSortFilterModel 1.0

// Debug: every product with its id and its components with theirs; a click on any of the
// texts copies it to the clipboard.
DialogFrame {
    id: popup
    objectName: "guidListPopup"
    property ProductModel productModel: null
    property Backend backend: null
    width: 760
    height: 560
    title: qsTr("GUID List")

    component CopyText: Label {
        id: copyText
        property Backend backend: null
        color: hover.hovered ? Style.primaryColorVariant : Style.textColorWhite
        font.pixelSize: Style.textSizeNormal
        elide: Text.ElideRight
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Copy %1").arg(text)
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: copyText.backend.copyTextToClipboard(copyText.text) }
    }

    // qmllint disable type
    ObjectSortFilterModel {
        id: proxy
        modelName: "productsinfo"
        sourceModel: popup.productModel ? popup.productModel.products : null
        nameFilter: search.text
        tagFilter: search.text
        sortProperty: "name"
    }
    // qmllint enable type

    contentItem: ColumnLayout {
        spacing: Style.margin
        SearchField {
            id: search
            Layout.fillWidth: true
            placeholderText: qsTr("Search by name...")
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Style.spacing
            model: proxy
            ScrollBar.vertical: CustomScrollBar {}
            delegate: Column {
                id: entry
                required property ProductObject object
                width: ListView.view.width
                spacing: 2
                RowLayout {
                    width: parent.width
                    CopyText { backend: popup.backend; Layout.fillWidth: true; text: entry.object.name; font.pixelSize: Style.textSizeLarge }
                    CopyText { backend: popup.backend; text: entry.object.productID; font.family: "monospace" }
                }
                Repeater {
                    model: entry.object.components
                    delegate: RowLayout {
                        id: component
                        required property ComponentObject object
                        width: entry.width
                        CopyText { backend: popup.backend; Layout.fillWidth: true; Layout.leftMargin: Style.margin; text: component.object.name; opacity: Style.textOpacityMed }
                        CopyText { backend: popup.backend; text: component.object.compID; font.family: "monospace"; opacity: Style.textOpacityMed }
                    }
                }
            }
        }
        RectangleButton {
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: popup.close()
        }
    }
}
