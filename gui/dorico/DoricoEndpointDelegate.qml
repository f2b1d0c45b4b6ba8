import QtQuick
import QtQuick.Controls
import gui
import Orvane

// One endpoint row: drag handle, selection box, name and instrument info. Pressing and moving
// anywhere drags the row; each half of the row is a drop area with its marker line.
Item {
    id: row
    required property DoricoObject endpoint
    required property int index
    // The list's item that a dragged row floats in.
    property Item dragParent: null
    // A row is being dragged: its proxy index, else -1.
    property int draggedIndex: -1

    signal toggled()
    signal dragStarted(int proxyIndex)
    signal dragMoved(real yInParent)
    signal dropped(int draggedProxyIndex, int targetProxyIndex, bool upperHalf)
    signal dragEnded()

    height: 50
    Accessible.role: Accessible.CheckBox
    Accessible.name: endpoint ? endpoint.endPointName : ""
    Accessible.checked: endpoint !== null && endpoint.enabled === true

    readonly property bool owned: endpoint !== null && endpoint.productOwned === true

    Rectangle {
        id: content
        objectName: "rowContent"
        width: row.width
        height: 40
        y: 5
        radius: Style.cornerRadius
        color: dragArea.drag.active ? Style.surfaceColor : (dragArea.containsMouse ? Style.hoverColor : Style.transparent)
        Drag.source: row
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2

        states: State {
            when: dragArea.drag.active
            ParentChange { target: content; parent: row.dragParent ? row.dragParent : row }
        }

        MouseArea {
            id: dragArea
            objectName: "dragArea"
            anchors.fill: parent
            hoverEnabled: true
            drag.target: content
            drag.axis: Drag.YAxis
            property bool wasDragged: false
            onPressed: wasDragged = false
            drag.onActiveChanged: {
                if (drag.active) {
                    wasDragged = true
                    content.Drag.active = true
                    row.dragStarted(row.index)
                }
            }
            // The drop goes to the drop area under the row; then the row goes back in place.
            onReleased: {
                if (!content.Drag.active)
                    return
                content.Drag.drop()
                content.x = 0
                content.y = 5
                row.dragEnded()
            }
            onCanceled: {
                if (!content.Drag.active)
                    return
                content.Drag.cancel()
                content.x = 0
                content.y = 5
                row.dragEnded()
            }
            onPositionChanged: mouse => {
                if (drag.active)
                    row.dragMoved(content.y + mouse.y)
            }
            onClicked: {
                if (wasDragged || !row.endpoint)
                    return
                row.endpoint.enabled = !row.endpoint.enabled
                row.toggled()
            }
        }

        Row {
            anchors.fill: parent
            anchors.leftMargin: Style.spacing
            spacing: Style.spacing
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/icons/menu_white.svg"
                sourceSize.width: Style.iconSize
                sourceSize.height: Style.iconSize
                opacity: Style.textOpacityMed
            }
            StyledCheckBox {
                objectName: "endpointCheck"
                anchors.verticalCenter: parent.verticalCenter
                checkable: false
                checked: row.endpoint !== null && row.endpoint.enabled === true
                opacity: row.owned ? 1.0 : 0.3
                text: ""
                Accessible.name: row.endpoint ? row.endpoint.endPointName : ""
                ToolTip.text: row.owned ? "" : qsTr("No active license")
                onClicked: {
                    row.endpoint.enabled = !row.endpoint.enabled
                    row.toggled()
                }
            }
            Label {
                objectName: "endpointName"
                width: 300 - Style.iconSize - Style.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: row.endpoint ? row.endpoint.endPointName : ""
                color: Style.textColorWhite
                opacity: row.owned ? Style.textOpacityHigh : Style.textOpacityDisabled
                font.pixelSize: Style.textSizeNormal
                elide: Text.ElideRight
            }
            Label {
                objectName: "endpointInfo"
                width: row.width - 340
                anchors.verticalCenter: parent.verticalCenter
                text: row.endpoint ? row.endpoint.instrumentInfo : ""
                color: Style.textColorWhite
                opacity: row.owned ? Style.textOpacityMed : Style.textOpacityDisabled
                font.pixelSize: Style.textSizeSmall
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // The two drop areas with the line that marks where the row lands.
    Repeater {
        model: 2
        DropArea {
            id: drop
            required property int index
            readonly property bool upperHalf: index === 0
            objectName: upperHalf ? "dropUpper" : "dropLower"
            x: 0
            y: upperHalf ? 0 : row.height / 2
            width: row.width
            height: row.height / 2
            onDropped: dragEvent => {
                const source = dragEvent.source as DoricoEndpointDelegate
                if (source && source !== row)
                    row.dropped(source.index, row.index, drop.upperHalf)
            }
            Rectangle {
                width: parent.width
                height: 2
                y: drop.upperHalf ? 0 : parent.height - 2
                color: Style.primaryColor
                visible: drop.containsDrag && row.draggedIndex !== row.index
            }
        }
    }
}
