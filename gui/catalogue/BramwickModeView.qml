import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import ObjectSortFilterModel 1.0

// Debug: the bulk download of every Software product's newest build, per operating system.
DialogFrame {
    id: popup
    objectName: "bramwickModeView"
    property ProductModel productModel: null
    property ProductActions actions: null
    signal downloadsStarted()
    width: 700
    height: 560
    title: qsTr("Bramwick Mode")

    // qmllint disable type
    ObjectSortFilterModel {
        id: proxy
        modelName: "bramwickmode"
        sourceModel: popup.productModel ? popup.productModel.products : null
    }
    // qmllint enable type

    contentItem: ColumnLayout {
        spacing: Style.margin
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: proxy
            ScrollBar.vertical: CustomScrollBar {}
            delegate: RowLayout {
                id: entry
                required property ProductObject object
                width: ListView.view.width
                TooltipLabel {
                    Layout.fillWidth: true
                    text: entry.object.name + " - v" + entry.object.latestVersion
                }
                StyledCheckBox {
                    text: qsTr("Windows")
                    checked: entry.object.winEnabled
                    onToggled: {
                        entry.object.winEnabled = checked
                        checked = Qt.binding(() => entry.object.winEnabled)
                    }
                }
                StyledCheckBox {
                    text: qsTr("macOS")
                    checked: entry.object.macEnabled
                    onToggled: {
                        entry.object.macEnabled = checked
                        checked = Qt.binding(() => entry.object.macEnabled)
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            FlatButton {
                text: qsTr("Clear Selection")
                onClicked: popup.productModel.selectAllBramwickMode(false, true, true)
            }
            FlatButton {
                text: qsTr("Windows: Select All")
                onClicked: popup.productModel.selectAllBramwickMode(true, true, false)
            }
            FlatButton {
                text: qsTr("macOS: Select All")
                onClicked: popup.productModel.selectAllBramwickMode(true, false, true)
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                text: qsTr("Close")
                onClicked: popup.close()
            }
            RectangleButton {
                text: qsTr("Download")
                onClicked: {
                    popup.actions.downloadModel.downloadBramwickMode()
                    popup.downloadsStarted()
                    popup.close()
                }
            }
        }
    }
}
