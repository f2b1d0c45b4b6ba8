import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "CatalogueLogic.js" as Logic

// A product as a row of the list layout: its status (a read-only box in bulk mode), name,
// folder, version, installed size and the context-menu button.
Item {
    id: tile
    objectName: "productRow"
    property ProductObject product: null
    property ProductActions actions: null
    property bool bulkMode: false
    property int bulkTask: -1

    // The tile's mouse, for tests that drive it with modifier keys.
    readonly property alias input: mouse

    signal pageRequested(var product)
    signal menuRequested(var product, Item anchor, real x, real y)
    signal selectionChanged(string productLine)

    readonly property bool taskRunning: product !== null && Logic.taskRunning(product.downloadStatus)

    implicitHeight: Logic.ListRowHeight
    Accessible.role: Accessible.Button
    Accessible.name: product ? product.name : ""
    Accessible.checkable: bulkMode
    Accessible.checked: bulkMode && product !== null && Logic.bulkChecked(product.enabled)
    Accessible.focusable: true
    // Enter and Space open the page (in bulk mode: select), the menu key opens the menu.
    Keys.onPressed: event => event.accepted = mouse.keyPressed(event.key, event.modifiers)
    // A row that goes before its content is made stops making it (else the content would be
    // made for a context that is gone).
    Component.onDestruction: content.active = false

    TileMouseArea {
        id: mouse
        anchors.fill: parent
        product: tile.product
        actions: tile.actions
        bulkMode: tile.bulkMode
        bulkTask: tile.bulkTask
        onPageRequested: tile.pageRequested(tile.product)
        onMenuRequested: (x, y) => tile.menuRequested(tile.product, tile, x, y)
        onSelectionChanged: tile.selectionChanged(tile.product.productLine)
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: Style.cornerRadius
        color: mouse.containsMouse ? Qt.lighter(Style.surfaceColor, 1.15) : Style.surfaceColor
        border.width: 1
        border.color: mouse.containsMouse || (tile.bulkMode && tile.Accessible.checked) ? Style.primaryColor : Style.borderColor
        FocusFrame { shown: tile.activeFocus }

        // The row's content is made in the background: the rows are made again with every
        // change of the grid, and each frame then makes only a part of the new ones.
        Loader {
            id: content
            anchors.fill: parent
            asynchronous: true
            sourceComponent: Item {
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Style.spacing
                    anchors.rightMargin: 4
                    spacing: Style.spacing

                    Item {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        StatusBadge {
                            anchors.fill: parent
                            visible: !tile.bulkMode
                            status: tile.product ? tile.product.status : 0
                            fullyInstalled: tile.product ? tile.product.fullyInstalled : false
                            downloadStatus: tile.product ? tile.product.downloadStatus : 0
                        }
                        SelectionMark {
                            anchors.centerIn: parent
                            visible: tile.bulkMode
                            selection: tile.product ? tile.product.enabled : 0
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        TooltipLabel {
                            Layout.fillWidth: true
                            text: tile.product ? Logic.listTitle(tile.product.shortName, tile.product.isBetaProduct) : ""
                            font.family: Style.nameFontFamily
                            font.pixelSize: Style.textSizeLarge
                        }
                        TooltipLabel {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: tile.product ? tile.product.location : ""
                            font.pixelSize: Style.textSizeSmall
                            opacity: Style.textOpacityMed
                        }
                    }
                    Label {
                        text: tile.product ? Logic.versionText(tile.product.status, tile.product.currentVersion,
                                                               tile.product.latestVersion) : ""
                        color: Style.textColorWhite
                        opacity: Style.textOpacityMed
                        font.pixelSize: Style.textSizeSmall
                    }
                    IconLabel {
                        Layout.preferredWidth: 90
                        iconBase: "qrc:/img/icons/drive"
                        spacing: 6
                        text: tile.product ? tile.product.sizeInstalled : ""
                        font.pixelSize: Style.textSizeSmall
                        opacity: Style.textOpacityMed
                    }
                    IconButton {
                        id: dots
                        Layout.preferredWidth: 28
                        iconBase: "qrc:/img/icons/dots"
                        iconSize: 18
                        padding: 3
                        // The tile takes the keyboard (the menu key opens the menu).
                        focusPolicy: Qt.NoFocus
                        text: qsTr("More actions for %1").arg(tile.product ? tile.product.name : "")
                        opacity: tile.product !== null && Logic.menuButtonVisible(tile.product.status, tile.bulkMode) ? 1 : 0
                        enabled: opacity > 0 && !tile.taskRunning
                        onClicked: tile.menuRequested(tile.product, dots, 0, dots.height)
                    }
                }
            }
        }
    }
}
