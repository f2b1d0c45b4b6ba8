import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The product's wide picture (a plain tile with its name when it has none); while the
// pointer is over it, the description fades in above it.
Rectangle {
    id: picture
    property ProductObject product: null
    readonly property bool hasPicture: product !== null && product.imageWide.length > 0
    readonly property bool hasDescription: product !== null && product.description.length > 0

    radius: Style.cornerRadius
    clip: true
    color: product && product.productType === Logic.Type.ZOLibrary ? Style.fallBackPictureColorZO
                                                                   : Style.fallBackPictureColor
    Accessible.role: Accessible.Graphic
    Accessible.name: product ? product.name : ""
    Accessible.description: hasDescription ? product.description : ""

    Text {
        anchors.centerIn: parent
        visible: !picture.hasPicture || image.status !== Image.Ready
        text: picture.product ? picture.product.name : ""
        color: Style.textColorWhite
        font.family: Style.nameFontFamily
        font.pixelSize: Style.headerSize1
    }
    Image {
        id: image
        anchors.fill: parent
        source: picture.hasPicture ? picture.product.imageWide : ""
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: width
    }
    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Style.shadeColor
        opacity: hover.hovered && picture.hasDescription ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
        Label {
            anchors.fill: parent
            anchors.margins: Style.margin
            text: picture.hasDescription ? picture.product.description : ""
            color: Style.textColorWhite
            font.pixelSize: Style.textSizeLarge
            lineHeight: 1.2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
    HoverHandler { id: hover }
}
