import QtQuick
import QtQuick.Controls
import gui

ScrollBar {
    id: bar
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: bar.pressed ? Style.primaryColorVariant : Style.dividerColor
        opacity: bar.policy === ScrollBar.AlwaysOn || bar.active ? 1.0 : 0.0
        Behavior on opacity { NumberAnimation { duration: Style.fadeDuration } }
    }
}
