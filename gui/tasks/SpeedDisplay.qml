import QtQuick
import gui

// The speed history as a green line and its average as an orange line with its value, on the
// dark background; repainted once a second while downloads run.
Item {
    id: root
    // The speeds, an array of numbers: Qt 6.4 drops a list<real> handed in at creation.
    property var values: []
    property real average: 0
    property real maximum: 0
    property string averageText
    property bool running: false
    readonly property alias canvas: canvas
    implicitWidth: 250
    implicitHeight: 60

    // Where a value lies: a tenth of the height stays free at the top.
    function yOf(value) {
        const range = maximum > 0 ? maximum : 1
        const top = height / 10
        return height - Math.min(1, Math.max(0, value / range)) * (height - top)
    }
    // The i-th of n points; 20 pixels stay free at the right.
    function xOf(i, n) { return n > 0 ? i * (width - 20) / n : 0 }

    onValuesChanged: canvas.requestPaint()
    onAverageChanged: canvas.requestPaint()
    onMaximumChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()

    Timer {
        interval: 1000
        repeat: true
        running: root.running && root.visible
        onTriggered: canvas.requestPaint()
    }

    Canvas {
        id: canvas
        // What the last paint drew, for tests: the points of the green line and the average's height.
        property list<point> drawnPoints
        property real drawnAverageY: -1
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = Style.backgroundColorDark
            ctx.fillRect(0, 0, width, height)
            const points = root.values || []
            const drawn = []
            if (points.length > 0) {
                ctx.lineWidth = 1.5
                ctx.strokeStyle = Style.statusColorGreen
                ctx.beginPath()
                for (let i = 0; i < points.length; ++i) {
                    const x = root.xOf(i, points.length)
                    const y = root.yOf(points[i])
                    drawn.push(Qt.point(x, y))
                    if (i === 0)
                        ctx.moveTo(x, y)
                    else
                        ctx.lineTo(x, y)
                }
                ctx.stroke()
            }
            const ay = root.yOf(root.average)
            ctx.lineWidth = 1
            ctx.strokeStyle = Style.statusColorOrange
            ctx.beginPath()
            ctx.moveTo(0, ay)
            ctx.lineTo(width, ay)
            ctx.stroke()
            if (root.averageText.length > 0) {
                ctx.fillStyle = Style.statusColorOrange
                ctx.font = "11px sans-serif"
                ctx.fillText(root.averageText, width - 60, ay + 15)
            }
            drawnPoints = drawn
            drawnAverageY = ay
        }
    }
}
