import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic
import "../controls/ControlKeys.js" as ControlKeys

// What the two product pages share: a scrolling column with the header and the picture;
// the pages add their parts below.
ScrollView {
    id: page
    property ProductObject product: null
    property ProductActions actions: null
    property DownloadModel downloadModel: null
    property ProductModel productModel: null
    property Utils utils: null
    property bool debugMode: false
    // chooseLocation(header, onChosen(url), startFolder) of the window.
    property CatalogueHost host: null
    readonly property bool taskRunning: product !== null && Logic.taskRunning(product.downloadStatus)
    // What takes the keyboard focus when the page is opened from the keyboard.
    property Item firstControl: null
    default property alias parts: column.data

    signal backRequested()
    signal menuRequested(Item anchor)

    // The keyboard focus moving to a control below or above the part shown scrolls it into view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: reveal(focusedItem)
    function reveal(item) {
        if (!ControlKeys.within(item, column))
            return
        const flick = page.contentItem
        const area = item.mapToItem(column, 0, 0, item.width, item.height)
        if (area.y < flick.contentY)
            flick.contentY = Math.max(0, area.y - Style.margin)
        else if (area.y + area.height > flick.contentY + flick.height)
            flick.contentY = area.y + area.height - flick.height + Style.margin
    }

    function chooseLocation(header, onChosen, startFolder) {
        if (host)
            host.chooseLocation(header, onChosen, startFolder)
    }

    clip: true
    contentWidth: availableWidth
    ScrollBar.vertical: CustomScrollBar {
        parent: page
        x: page.width - width
        height: page.availableHeight
    }

    ColumnLayout {
        id: column
        // Room at the left for the focus ring of the controls at the edge.
        x: Style.focusWidth
        width: page.availableWidth - Style.margin - Style.focusWidth
        spacing: Style.margin

        PageHeader {
            Layout.fillWidth: true
            title: page.product ? page.product.name : ""
            onBackRequested: page.backRequested()
        }
        ProductPicture {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(300, Math.round(width * 0.3))
            product: page.product
        }
    }
}
