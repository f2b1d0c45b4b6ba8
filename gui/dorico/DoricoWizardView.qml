import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import Orvane
import ObjectSortFilterModel 1.0
import "DoricoLogic.js" as Logic

// The Dorico wizard: choose endpoints, drag them into priority order, name and describe the
// template and save it. Data and actions come from the Dorico model.
Item {
    id: view
    objectName: "doricoWizardView"
    property DoricoModel doricoModel: null
    // The shell's message popups: the overwrite question and the delete confirmation.
    property ShellPopups popups: null
    property alias doricoPresetCB: presetBox
    property alias proxy: proxy
    property alias saveButton: saveButton
    property bool selectAllState: false
    property bool dragActive: false
    property real savedContentY: 0
    // The save button's feedback: 0 idle, 1 "Saving...", 2 "Saved!".
    property int saveStep: 0

    // Filters and sorts again, back at the remembered scroll position.
    function refilter() {
        savedContentY = list.contentY
        proxy.invalidate()
        list.contentY = savedContentY
        readSelectAllState()
    }
    function readSelectAllState() {
        selectAllState = doricoModel !== null && doricoModel.oneDoricoEndpointSelected()
    }
    function toggleSelectAll() {
        selectAll.enabled = false
        doricoModel.selectAllDoricoEndpoints(!selectAllState)
        readSelectAllState()
        selectAll.enabled = true
    }
    // Runs after the dropping row's handlers: the move replaces the rows' delegates.
    function dropRow(draggedProxyIndex, targetProxyIndex, upperHalf) {
        const move = Logic.dropMove(proxy.mapToSource(draggedProxyIndex), proxy.mapToSource(targetProxyIndex), upperHalf)
        if (move === null)
            return
        pendingMove = move
        moveTimer.start()
    }
    // [from, to] of the move to run, as Logic.dropMove gives it; null when none waits.
    property var pendingMove: null
    function openPopup(popup) {
        popup.open()
        return popup
    }
    function autoScroll(yInList) {
        const step = Logic.autoScrollStep(yInList, list.height, list.contentY, list.atYEnd)
        if (step !== 0)
            list.contentY = Math.max(0, list.contentY + step)
    }
    function save() {
        if (!doricoModel)
            return
        if (doricoModel.doricoPresetExists() && popups) {
            popups.show({
                message: qsTr("A playback template with that name already exists. Do you want do overwrite it?"),
                acceptText: qsTr("Overwrite"),
                declineText: qsTr("Cancel"),
                onAccepted: () => view.saveNow()
            })
            return
        }
        saveNow()
    }
    // The feedback runs only after a save that wrote the preset.
    function saveNow() {
        if (!doricoModel.saveDoricoPreset())
            return
        saveStep = 1
        feedbackTimer.start()
    }

    onVisibleChanged: if (visible) refilter()

    Timer {
        id: moveTimer
        interval: 0
        onTriggered: {
            const move = view.pendingMove
            view.pendingMove = null
            if (move === null || !view.doricoModel)
                return
            view.savedContentY = list.contentY
            view.doricoModel.swapDoricoPrio(move[0], move[1])
            view.refilter()
        }
    }
    Timer {
        id: feedbackTimer
        interval: 2000
        repeat: true
        onTriggered: {
            if (view.saveStep === 1) {
                view.saveStep = 2
            } else {
                view.saveStep = 0
                stop()
            }
        }
    }

    // qmllint disable type
    ObjectSortFilterModel {
        id: proxy
        modelName: "dorico"
        sortProperty: ""
        sourceModel: view.doricoModel ? view.doricoModel.doricoEndpoints : null
        nameFilter: search.text
        onlyInstalledProducts: installedOnly.checked
        lowResource: lowResource.checked
        productLineFilter: Logic.groupFilter(groupBox.currentText)
        Component.onCompleted: view.refilter()
    }
    // qmllint enable type

    Connections {
        target: view.doricoModel
        ignoreUnknownSignals: true
        function onModelLoadingChanged() {
            if (!view.doricoModel.modelLoading)
                view.refilter()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            Label {
                text: qsTr("Playback Templates:")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            CustomComboBox {
                id: presetBox
                objectName: "presetBox"
                Layout.preferredWidth: 260
                model: view.doricoModel ? view.doricoModel.doricoPresets : []
                onCurrentValueChanged: {
                    if (view.doricoModel && currentIndex >= 0 && currentText.length > 0) {
                        view.doricoModel.loadDoricoPreset(currentText)
                        view.refilter()
                    }
                }
            }
            FlatButton {
                id: deleteButton
                objectName: "deleteButton"
                Layout.preferredWidth: Math.max(implicitWidth, changelogButton.implicitWidth)
                text: qsTr("Delete Template")
                enabled: view.doricoModel !== null && presetBox.count > 0
                onClicked: if (view.popups) view.popups.deleteDoricoPreset()
            }
            FlatButton {
                id: changelogButton
                objectName: "changelogButton"
                Layout.preferredWidth: Math.max(implicitWidth, deleteButton.implicitWidth)
                text: qsTr("Show Changelog")
                onClicked: view.openPopup(changelogComponent.createObject(view))
            }
            Item { Layout.fillWidth: true }
            SearchField {
                id: search
                objectName: "doricoSearch"
                Layout.preferredWidth: 260
                placeholderText: qsTr("Search...", "Searchbar placeholder")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            Item { Layout.fillWidth: true }
            StyledCheckBox {
                id: installedOnly
                objectName: "installedOnly"
                text: qsTr("Installed products only")
                checked: true
            }
            StyledCheckBox {
                id: lowResource
                objectName: "lowResource"
                text: qsTr("Resource-friendly products")
            }
            Label {
                text: qsTr("Instrument Group:")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            CustomComboBox {
                id: groupBox
                objectName: "groupBox"
                model: Logic.Groups
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            StyledCheckBox {
                id: selectAll
                objectName: "selectAll"
                checkable: false
                checked: view.selectAllState
                text: ""
                Accessible.name: qsTr("Select/Deselect all")
                ToolTip.text: qsTr("Select/Deselect all")
                onClicked: view.toggleSelectAll()
            }
            Label {
                Layout.preferredWidth: 300
                text: qsTr("Product")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Instrument Info")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
        }

        ListView {
            id: list
            objectName: "endpointList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: proxy
            cacheBuffer: view.dragActive ? 5000 : 300
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: CustomScrollBar {}
            delegate: DoricoEndpointDelegate {
                required property DoricoObject object
                width: list.width
                endpoint: object
                dragParent: list
                draggedIndex: view.dragActive ? dragIndex.value : -1
                onToggled: view.readSelectAllState()
                onDragStarted: proxyIndex => {
                    dragIndex.value = proxyIndex
                    view.dragActive = true
                }
                onDragMoved: y => view.autoScroll(y - list.contentY)
                onDropped: (dragged, target, upper) => view.dropRow(dragged, target, upper)
                onDragEnded: view.dragActive = false
            }
            QtObject {
                id: dragIndex
                property int value: -1
            }
            CustomBusyIndicator {
                anchors.centerIn: parent
                implicitWidth: 48
                implicitHeight: 48
                running: view.doricoModel !== null && view.doricoModel.modelLoading === true
                visible: running
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            Label {
                text: qsTr("Template Name:")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            StyledTextField {
                id: nameField
                objectName: "nameField"
                Layout.preferredWidth: 240
                text: view.doricoModel ? view.doricoModel.currentDoricoPreset : ""
                Accessible.name: qsTr("Template Name:")
                onTextEdited: view.doricoModel.currentDoricoPreset = text
            }
            Label {
                text: qsTr("Template Description:")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeNormal
            }
            StyledTextField {
                objectName: "descriptionField"
                Layout.fillWidth: true
                text: view.doricoModel ? view.doricoModel.currentDoricoPresetDescription : ""
                placeholderText: qsTr("Add a template description...")
                Accessible.name: qsTr("Template Description:")
                onTextEdited: view.doricoModel.currentDoricoPresetDescription = text
            }
            RectangleButton {
                id: saveButton
                objectName: "saveButton"
                text: Logic.saveButtonText(view.saveStep, qsTr("Save Template"))
                enabled: view.saveStep === 0 && view.doricoModel !== null
                onClicked: view.save()
            }
        }
    }

    Component {
        id: changelogComponent
        ChangelogPopup {
            objectName: "doricoChangelog"
            text: qsTr("Dorico Wizard Changelog:") + "<br>" + (view.doricoModel ? view.doricoModel.doricoChangelog : "")
            onOpened: if (view.doricoModel) view.doricoModel.updateDoricoChangelog()
            onClosed: destroy()
        }
    }
}
