import QtQuick
import gui
import "CatalogueLogic.js" as Logic

// A product's status as a coloured disc with its icon: a check mark (green) for a fully
// installed product, an up-arrow (orange) for an update, a bag for the shop, a download
// arrow otherwise. It pulses while a task works on the product.
Rectangle {
    id: badge
    property int status: Logic.Status.Null
    property bool fullyInstalled: false
    property int downloadStatus: Logic.Status.Null
    readonly property string kind: Logic.badgeKind(status, fullyInstalled)
    readonly property bool pulsing: Logic.taskRunning(downloadStatus)

    implicitWidth: 28
    implicitHeight: 28
    radius: width / 2
    color: kind === "installed" ? Style.statusColorGreen
         : kind === "update" ? Style.statusColorOrange
         : kind === "shop" ? Style.fallBackPictureColorZO : Style.primaryColor
    border.color: Style.backgroundColorDark
    border.width: 1

    Image {
        anchors.centerIn: parent
        source: "qrc:/img/icons/" + ({ "installed": "check", "update": "arrow_up", "shop": "bag" }[badge.kind] || "download")
                + "_white.svg"
        sourceSize.width: Math.round(badge.width * 0.6)
        sourceSize.height: Math.round(badge.height * 0.6)
    }

    SequentialAnimation on opacity {
        running: badge.pulsing && badge.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.9; to: 0.5; duration: 1500; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.5; to: 0.9; duration: 1500; easing.type: Easing.InOutSine }
        onRunningChanged: if (!running) badge.opacity = 1
    }
}
