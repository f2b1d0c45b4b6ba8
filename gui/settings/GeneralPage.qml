import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane
import gui

// Locations, the hard-drive product, usage data, VKS presets, speed display and limit.
ScrollView {
    id: page
    property Backend backend: null
    property DownloadModel downloadModel: null
    property ProductModel productModel: null
    property Utils checks: null
    property bool alwaysChooseLocation: false
    signal alwaysChooseLocationToggled(bool value)
    signal noHardDriveFound()
    clip: true
    contentWidth: availableWidth

    function pathOrNotSet(location) {
        return location && location.pathString ? location.pathString : qsTr("Not set")
    }

    ColumnLayout {
        width: page.availableWidth
        spacing: Style.spacing

        SettingsRow {
            Layout.fillWidth: true
            caption: qsTr("Download Location:")
            value: page.pathOrNotSet(page.downloadModel ? page.downloadModel.downloadLocation : null)
            buttonIcon: "qrc:/img/icons/folder"
            buttonText: qsTr("Change download location")
            onButtonClicked: downloadPath.open()
        }
        SettingsRow {
            Layout.fillWidth: true
            caption: qsTr("Content Location:")
            value: page.pathOrNotSet(page.downloadModel ? page.downloadModel.libraryLocation : null)
            buttonIcon: "qrc:/img/icons/folder"
            buttonText: qsTr("Change content location")
            onButtonClicked: contentPath.open()
        }
        StyledCheckBox {
            text: qsTr("Always choose location")
            checked: page.alwaysChooseLocation
            onToggled: page.alwaysChooseLocationToggled(checked)
        }
        SettingsRow {
            Layout.fillWidth: true
            caption: qsTr("VST2 Location:")
            value: page.downloadModel && page.downloadModel.vst2Location.length > 0 ? page.downloadModel.vst2Location
                                                                                   : qsTr("Not set")
            buttonIcon: "qrc:/img/icons/folder"
            buttonText: qsTr("Change VST2 location")
            onButtonClicked: vst2Selector.open()
        }
        SettingsRow {
            Layout.fillWidth: true
            caption: qsTr("Orvane Hard Drive:")
            value: page.productModel && page.productModel.ohdLocation.length > 0 ? page.productModel.ohdLocation
                                                                                : qsTr("None detected")
            buttonIcon: "qrc:/img/icons/folder"
            buttonText: qsTr("Choose the hard drive's folder")
            onButtonClicked: hardDriveSelector.open()
        }
        FlatButton {
            text: qsTr("Scan")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Scan for a connected Orvane Hard Drive.")
            onClicked: {
                if (page.productModel && !page.productModel.checkOHDAvailable())
                    page.noHardDriveFound()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Style.dividerColor }
        StyledCheckBox {
            text: qsTr("Share anonymous usage data")
            checked: page.backend ? page.backend.gdprAccepted : false
            ToolTip.text: qsTr("When activated, we will collect anonymous usage data of our software.")
            onToggled: if (page.backend) page.backend.gdprAccepted = checked
        }
        StyledCheckBox {
            text: qsTr("Automatically install VKS presets")
            checked: page.downloadModel ? page.downloadModel.vksAutoInstall : false
            ToolTip.text: qsTr("When activated, VKS presets which are part of an installed library will be installed automatically.")
            onToggled: if (page.downloadModel) page.downloadModel.vksAutoInstall = checked
        }
        StyledCheckBox {
            text: qsTr("Display download rates in bits per second")
            checked: page.downloadModel ? page.downloadModel.speedDisplayMbit : false
            ToolTip.text: qsTr("Switch between your preferred way to display download speeds. (e.g. 150 MBit/s)")
            onToggled: if (page.downloadModel) page.downloadModel.speedDisplayMbit = checked
        }
        RowLayout {
            spacing: Style.spacing
            Label {
                text: qsTr("Download speed limit in KB/s (0 = unlimited):")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            CustomSpinBox {
                objectName: "speedLimitBox"
                accessibleName: qsTr("Download speed limit")
                from: 0
                to: 100000
                stepSize: 1000
                value: page.downloadModel ? page.downloadModel.speedLimit : 0
                onValueModified: if (page.downloadModel) page.downloadModel.speedLimit = value
            }
        }
    }

    PathPopup {
        id: downloadPath
        title: qsTr("Select new download location:")
        startFolder: page.downloadModel ? page.downloadModel.downloadLocation.pathUrl : ""
        downloadModel: page.downloadModel
        checks: page.checks
        onPathChosen: path => page.downloadModel.downloadLocation.pathUrl = path
    }
    PathPopup {
        id: contentPath
        title: qsTr("Select new content location:")
        downloadModel: page.downloadModel
        checks: page.checks
        onPathChosen: path => page.downloadModel.libraryLocation.pathUrl = path
    }
    FolderSelector {
        id: vst2Selector
        kind: "vst2"
        checks: page.checks
        startFolder: page.downloadModel && page.downloadModel.vst2Location.length > 0
                     ? page.downloadModel.vst2Location : ""
        onFolderAccepted: folder => page.downloadModel.setVst2Location(folder)
    }
    FolderSelector {
        id: hardDriveSelector
        kind: "none"
        checks: page.checks
        startFolder: page.productModel && page.productModel.ohdLocation.length > 0
                     ? page.productModel.ohdLocation
                     : (page.downloadModel ? page.downloadModel.libraryLocation.pathUrl : "")
        onFolderAccepted: folder => page.productModel.setOhdLocation(folder)
    }
}
