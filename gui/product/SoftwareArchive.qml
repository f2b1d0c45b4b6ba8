import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// The software archive: one row per known build with its changelog, install button (or the
// system it needs) and downloads for this and the other operating system.
ColumnLayout {
    id: archive
    objectName: "softwareArchive"
    property ProductObject product: null
    property ProductActions actions: null
    property ProductModel productModel: null
    signal downloadStarted()
    spacing: Style.spacing

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: qsTr("Archive:")
            color: Style.textColorWhite
            font.pixelSize: Style.headerSize3
            font.letterSpacing: Style.headlineSpacing
        }
        Label {
            Layout.preferredWidth: 140
            text: qsTr("Download")
            color: Style.textColorWhite
            opacity: Style.textOpacityMed
            font.pixelSize: Style.textSizeSmall
        }
    }

    Repeater {
        model: archive.product ? archive.product.components : null
        delegate: Rectangle {
            id: entry
            required property ComponentObject object
            Layout.fillWidth: true
            visible: !object.buildNotInDatabase
            implicitHeight: 48
            radius: Style.cornerRadius
            color: Style.surfaceColor
            border.color: Style.borderColor

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Style.margin
                anchors.rightMargin: Style.spacing
                spacing: Style.spacing
                TooltipLabel {
                    Layout.fillWidth: true
                    text: entry.object.name
                }
                FlatButton {
                    text: qsTr("Details")
                    Accessible.name: qsTr("Details") + " " + entry.object.name
                    onClicked: {
                        archive.productModel.updateCompChangelog(archive.product, entry.object)
                        changelogComponent.createObject(archive, { component: entry.object }).open()
                    }
                }
                Label {
                    visible: entry.object.osVersionInsufficient
                    text: qsTr("Requires:") + "\n" + "Win " + entry.object.requiredOSVersionPretty
                    color: Style.statusColorOrange
                    font.pixelSize: Style.textSizeSmall
                }
                CheckedActionButton {
                    visible: !entry.object.osVersionInsufficient
                    Layout.preferredWidth: 120
                    Layout.preferredHeight: 32
                    text: Logic.archiveInstallText(archive.product.downloadStatus, entry.object.status)
                    ignoreFullyInstalled: true
                    product: archive.product
                    actions: archive.actions
                    onClicked: archive.actions.installOther(archive.product, entry.object, false, false)
                }
                CheckedActionButton {
                    Layout.preferredWidth: 66
                    Layout.preferredHeight: 32
                    text: qsTr("Windows")
                    fillColor: Style.dividerColor
                    downloadOnly: true
                    ignoreFullyInstalled: true
                    product: archive.product
                    actions: archive.actions
                    onClicked: {
                        archive.actions.installOther(archive.product, entry.object, true, false)
                        archive.downloadStarted()
                    }
                }
                CheckedActionButton {
                    Layout.preferredWidth: 66
                    Layout.preferredHeight: 32
                    text: qsTr("macOS")
                    fillColor: Style.dividerColor
                    downloadOnly: true
                    ignoreFullyInstalled: true
                    product: archive.product
                    actions: archive.actions
                    onClicked: {
                        archive.actions.installOther(archive.product, entry.object, true, true)
                        archive.downloadStarted()
                    }
                }
            }
        }
    }

    Component {
        id: changelogComponent
        ChangelogPopup {
            property ComponentObject component: null
            title: component ? component.name : ""
            text: component ? component.changelog : ""
            onClosed: destroy()
        }
    }
}
