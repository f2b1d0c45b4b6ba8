import QtQuick
import gui

// The speed history as a green line and its average as an orange line, scaled to the
// largest value, with the average as text.
Item {
    id: root
    property var values: []
    property real average: 0
    property real maximum: 0
    property string averageText
    implicitWidth: 250
    implicitHeight: 60

    onValuesChanged: canvas.requestPaint()
    onAverageChanged: canvas.requestPaint()
    onMaximumChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const scale = root.maximum > 0 ? root.maximum : 1
            const points = root.values || []
            if (points.length > 1) {
                ctx.lineWidth = 1.5
                ctx.strokeStyle = Style.statusColorGreen
                ctx.beginPath()
                for (let i = 0; i < points.length; ++i) {
                    const x = i * width / (points.length - 1)
                    const y = height - Math.min(1, points[i] / scale) * height
                    if (i === 0)
                        ctx.moveTo(x, y)
                    else
                        ctx.lineTo(x, y)
                }
                ctx.stroke()
            }
            const ay = height - Math.min(1, root.average / scale) * height
            ctx.strokeStyle = Style.statusColorOrange
            ctx.beginPath()
            ctx.moveTo(0, ay)
            ctx.lineTo(width, ay)
            ctx.stroke()
        }
    }
    Text {
        anchors.right: parent.right
        anchors.top: parent.top
        text: root.averageText
        font.pixelSize: 11
        color: Style.statusColorOrange
    }
}
