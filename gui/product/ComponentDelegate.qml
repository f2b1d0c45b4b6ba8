import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// One component of a library page: its name with the uninstall button, its running task or
// its sizes and versions, its select button and the list of its sub-components.
Rectangle {
    id: card
    property ComponentObject component: null
    property ProductObject product: null
    property ProductActions actions: null
    property bool debugMode: false
    property Utils utils: null
    readonly property bool taskRunning: product !== null && Logic.taskRunning(product.downloadStatus)
    readonly property int subCount: component && component.subComponents ? component.subComponents.size : 0

    implicitHeight: content.implicitHeight + 2 * Style.margin
    radius: Style.cornerRadius
    color: Style.surfaceColor
    border.color: Style.borderColor

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            TooltipLabel {
                Layout.fillWidth: true
                text: card.component ? card.component.name : ""
                font.family: Style.nameFontFamily
                font.pixelSize: Style.textSizeLarge
            }
            IconButton {
                objectName: "uninstallComponentButton"
                visible: card.component !== null && Logic.componentUninstallVisible(card.component)
                enabled: !card.taskRunning
                iconBase: "qrc:/img/icons/trash"
                iconSize: 18
                text: qsTr("Uninstall ") + (card.component ? card.component.name : "")
                ToolTip.text: text
                onClicked: card.actions.uninstallComponent(card.product, card.component)
            }
            IconTextButton {
                objectName: "selectComponentButton"
                visible: card.component !== null && card.product !== null
                         && Logic.componentSelectVisible(card.component, card.product, card.subCount)
                iconBase: card.component ? Logic.selectionIcon(card.component.enabled) : ""
                text: (card.component && card.component.enabled === 2 ? qsTr("Deselect ") : qsTr("Select "))
                      + (card.component ? card.component.name : "")
                onClicked: card.component.enabled = Logic.nextSelection(card.component.enabled)
            }
        }

        DownloadDelegateCompact {
            Layout.fillWidth: true
            visible: card.component !== null && card.component.downloadActive
            downloadInfo: card.component && card.component.downloadActive ? card.component.downloadInfo as DownloadWrapper : null
            utils: card.utils
            downloadModel: card.actions ? card.actions.downloadModel : null
        }

        GridLayout {
            visible: card.component !== null && !card.component.downloadActive
            columns: 4
            columnSpacing: Style.margin
            rowSpacing: 2
            Repeater {
                model: card.component ? Logic.shownFacts([
                    { label: qsTr("Size Download:"), value: card.component.sizeDownload, shown: true },
                    { label: qsTr("Size Installed:"), value: card.component.sizeInstalled, shown: true },
                    { label: qsTr("Installed Version: "), value: card.component.currentVersion,
                      shown: (card.component.status === Logic.Status.Installed || card.component.status === Logic.Status.Update)
                             && card.component.currentVersion.length > 0 },
                    { label: qsTr("Latest Version: "), value: card.component.latestVersion, shown: true }
                ]) : []
                delegate: Label {
                    // A line of the list above: { label, value, shown }.
                    required property var modelData
                    text: modelData.label + " " + modelData.value
                    color: Style.textColorWhite
                    opacity: Style.textOpacityMed
                    font.pixelSize: Style.textSizeSmall
                }
            }
        }

        Column {
            Layout.fillWidth: true
            visible: card.component !== null && card.product !== null
                     && Logic.subComponentsVisible(card.component, card.product)
            spacing: 2
            Repeater {
                model: card.component ? card.component.subComponents : null
                delegate: SubComponentRow {
                    required property SubComponentObject object
                    width: parent ? parent.width : 0
                    visible: Logic.subComponentVisible(object, card.debugMode)
                    sub: object
                    productStatus: card.product ? card.product.status : 0
                    debugMode: card.debugMode
                }
            }
        }
    }
}
