import QtQuick
import QtQuick.Controls
import gui

// A ring with a turning arc in the style's colours; assistive technology hears what it
// waits for (its accessible name) while it runs.
BusyIndicator {
    id: control
    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading...")
    Accessible.ignored: !running
    contentItem: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Style.transparent
            border.width: Math.max(2, parent.width / 10)
            border.color: Style.dividerColor
        }
        Canvas {
            id: arc
            anchors.fill: parent
            visible: control.running
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const w = Math.max(2, width / 10)
                ctx.lineWidth = w
                ctx.strokeStyle = Style.primaryColorVariant
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2 - w / 2, 0, Math.PI / 2)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: control.running && arc.visible
            }
        }
    }
}
