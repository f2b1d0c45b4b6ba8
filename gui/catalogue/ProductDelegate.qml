import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "CatalogueLogic.js" as Logic

// A product as a grid tile: its picture (a plain tile with the name for beta products and
// products without a picture), the status badge while hovered or while a task runs, the
// installed size and the context-menu button; in bulk mode a selection box.
Item {
    id: tile
    objectName: "productTile"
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
    readonly property bool showPicture: product !== null && !product.isBetaProduct && product.image.length > 0

    implicitWidth: Logic.TileWidth
    implicitHeight: Logic.TileHeight
    Accessible.role: Accessible.Button
    Accessible.name: product ? product.name : ""
    Accessible.checkable: bulkMode
    Accessible.checked: bulkMode && product !== null && Logic.bulkChecked(product.enabled)
    Accessible.focusable: true
    // Enter and Space open the page (in bulk mode: select), the menu key opens the menu.
    Keys.onPressed: event => event.accepted = mouse.keyPressed(event.key, event.modifiers)
    // A tile that goes before its content is made stops making it (else the content would be
    // made for a context that is gone).
    Component.onDestruction: content.active = false

    // Below the frame, so the context-menu button takes its own clicks.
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
        id: frame
        anchors.fill: parent
        anchors.margins: 5
        radius: Style.cornerRadius
        color: Style.surfaceColor
        border.width: 1
        border.color: mouse.containsMouse || (tile.bulkMode && tile.Accessible.checked) ? Style.primaryColor : Style.borderColor
        FocusFrame { shown: tile.activeFocus }

        // The tile's content is made in the background: the rows are made again with every
        // change of the grid, and each frame then makes only a part of the new tiles.
        Loader {
            id: content
            anchors.fill: parent
            asynchronous: true
            sourceComponent: Item {
                Item {
                    id: picture
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 1
                    height: parent.height - footer.height - 2

                    Rectangle {
                        anchors.fill: parent
                        radius: Style.cornerRadius
                        visible: !tile.showPicture || image.status !== Image.Ready
                        color: tile.product && tile.product.productType === Logic.Type.ZOLibrary ? Style.fallBackPictureColorZO
                                                                                                 : Style.fallBackPictureColor
                        Text {
                            anchors.fill: parent
                            anchors.margins: Style.margin
                            text: tile.product ? Logic.tileTitle(tile.product.shortName, tile.product.isBetaProduct) : ""
                            color: Style.textColorWhite
                            font.family: Style.nameFontFamily
                            font.pixelSize: Style.textSizeLarge
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                    }
                    Image {
                        id: image
                        anchors.fill: parent
                        visible: tile.showPicture
                        source: tile.showPicture ? tile.product.image : ""
                        asynchronous: true
                        cache: false
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: width
                        sourceSize.height: height
                    }
                    // The badge and the selection mark are made only while they show: a grid of tiles
                    // is made again with every change of its rows.
                    Loader {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: Style.spacing
                        active: tile.product !== null && !tile.bulkMode
                                && Logic.badgeVisible(mouse.containsMouse, tile.product.downloadStatus)
                        sourceComponent: StatusBadge {
                            status: tile.product ? tile.product.status : 0
                            fullyInstalled: tile.product ? tile.product.fullyInstalled : false
                            downloadStatus: tile.product ? tile.product.downloadStatus : 0
                        }
                    }
                    Loader {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.margins: Style.spacing
                        active: tile.bulkMode
                        sourceComponent: SelectionMark {
                            selection: tile.product ? tile.product.enabled : 0
                        }
                    }
                }

                Item {
                    id: footer
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 30
                    IconLabel {
                        anchors.left: parent.left
                        anchors.leftMargin: Style.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        iconBase: "qrc:/img/icons/drive"
                        spacing: 6
                        text: tile.product ? tile.product.sizeInstalled : ""
                        font.pixelSize: Style.textSizeSmall
                        opacity: Style.textOpacityMed
                    }
                    IconButton {
                        id: dots
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        z: 1
                        iconBase: "qrc:/img/icons/dots"
                        iconSize: 18
                        padding: 3
                        // The tile takes the keyboard (the menu key opens the menu).
                        focusPolicy: Qt.NoFocus
                        text: qsTr("More actions for %1").arg(tile.product ? tile.product.name : "")
                        visible: tile.product !== null && Logic.menuButtonVisible(tile.product.status, tile.bulkMode)
                        enabled: !tile.taskRunning
                        onClicked: tile.menuRequested(tile.product, dots, 0, dots.height)
                    }
                }
            }
        }
    }

}
