import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The software page's right column while the archive is hidden: the running task or the
// versions and sizes, the system-requirements note and the version history.
ColumnLayout {
    id: info
    property ProductObject product: null
    property ProductActions actions: null
    property Utils utils: null
    readonly property bool taskRunning: product !== null && Logic.taskRunning(product.downloadStatus)
    spacing: Style.spacing

    Label {
        text: info.taskRunning ? qsTr("Download:") : qsTr("Info:")
        color: Style.textColorWhite
        font.pixelSize: Style.headerSize3
        font.letterSpacing: Style.headlineSpacing
    }
    DownloadDelegateCompact {
        Layout.fillWidth: true
        visible: info.taskRunning
        downloadInfo: info.taskRunning ? info.product.downloadInfo as DownloadWrapper : null
        utils: info.utils
        downloadModel: info.actions ? info.actions.downloadModel : null
    }
    GridLayout {
        visible: !info.taskRunning && info.product !== null
        columns: 2
        columnSpacing: Style.margin
        rowSpacing: 4
        Repeater {
            model: info.product ? Logic.factCells([
                { label: qsTr("Installed Version:"), value: info.product.currentVersion,
                  shown: info.product.currentVersion.length > 0 },
                { label: qsTr("Latest Version:"), value: info.product.latestVersion, shown: true },
                { label: qsTr("Size Download:"), value: info.product.sizeDownload, shown: true },
                { label: qsTr("Size Installed:"), value: info.product.sizeInstalled, shown: true }
            ]) : []
            delegate: Label {
                // A cell of the list above: { text, strong }.
                required property var modelData
                text: modelData.text
                color: Style.textColorWhite
                opacity: modelData.strong ? Style.textOpacityHigh : Style.textOpacityMed
                font.pixelSize: Style.textSizeNormal
            }
        }
    }
    TextSection {
        Layout.fillWidth: true
        visible: info.product !== null && info.product.osVersionInsufficient
        actions: info.actions
        text: qsTr("The latest update for this software cannot be installed, because your operating system does not meet the minimum ")
              + "<a href=\"" + Logic.requirementsLink(info.product ? info.product.shopLink : "") + "\">"
              + qsTr("System Requirements") + "</a>"
    }
    TextSection {
        Layout.fillWidth: true
        Layout.topMargin: Style.spacing
        visible: info.product !== null && info.product.changelog.length > 0
        title: qsTr("Version History:")
        text: info.product ? info.product.changelog : ""
        actions: info.actions
    }
}
