import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.settings
import gui
import Orvane
import ObjectSortFilterModel 1.0
import "CatalogueLogic.js" as Logic

// The additional downloads: search, manual, sort menu and Refresh above the files in
// collapsible sections per category, each with its download button.
Item {
    id: view
    objectName: "additionalsView"
    property AdditionalsModel additionalsModel: null
    property APIXQJ api: null
    property ProductActions actions: null
    property alias searchFilter: search.text
    // A JavaScript map: product line -> true while collapsed.
    property var collapsedSections: ({})
    property string sortProp: "priority"
    property bool sortOrder: false

    Settings {
        category: "View"
        property alias addViewSortProp: view.sortProp
        property alias addViewSortOrder: view.sortOrder
    }

    // qmllint disable type
    ObjectSortFilterModel {
        id: proxy
        modelName: "additionals"
        sourceModel: view.additionalsModel ? view.additionalsModel.additionals : null
        nameFilter: view.searchFilter
        sortProperty: view.sortProp
        descendingOrder: view.sortOrder
        additionalsProductLines: view.additionalsModel ? view.additionalsModel.addLineFilter : []
    }
    // qmllint enable type

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.margin
        spacing: Style.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Style.spacing
            SearchField {
                id: search
                objectName: "additionalsSearch"
                Layout.preferredWidth: 320
                placeholderText: qsTr("Search by name...")
            }
            Item { Layout.fillWidth: true }
            IconButton {
                iconBase: "qrc:/img/icons/manual"
                text: qsTr("Orvane Raduziver Manual")
                ToolTip.text: text
                enabled: view.api !== null && view.api.oaManualUrl.length > 0
                onClicked: view.actions.openWebLink(view.api.oaManualUrl)
            }
            SortButton {
                entries: Logic.additionalsSortEntries()
                sortProperty: view.sortProp
                descending: view.sortOrder
                onChosen: (property, descending) => {
                    view.sortProp = property
                    view.sortOrder = descending
                }
            }
            IconButton {
                iconBase: "qrc:/img/icons/refresh"
                text: qsTr("Refresh")
                ToolTip.text: text
                enabled: view.additionalsModel !== null && !view.additionalsModel.modelLoading
                onClicked: view.additionalsModel.refreshModel()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            readonly property string control: Logic.sectionsControl(view.searchFilter, view.collapsedSections)
            Label {
                visible: parent.control === "search"
                text: qsTr("Search Results:")
                color: Style.textColorWhite
                font.pixelSize: Style.textSizeLarge
            }
            FlatButton {
                visible: parent.control !== "search"
                text: parent.control === "expand" ? qsTr("Expand Categories") : qsTr("Collapse Categories")
                onClicked: view.collapsedSections = Logic.collapseAll(
                               view.additionalsModel ? view.additionalsModel.addLineFilter : [], parent.control === "collapse")
            }
            Item { Layout.fillWidth: true }
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: proxy
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: CustomScrollBar {}
            section.property: "object.productLine"
            section.criteria: ViewSection.FullString
            section.delegate: DropdownButton {
                required property string section
                width: list.width
                height: Logic.SectionHeight
                productLine: section
                expanded: view.collapsedSections[section] !== true
                onToggleRequested: view.collapsedSections = Logic.toggleSection(view.collapsedSections, section)
            }
            delegate: AdditionalsDelegate {
                required property AdditionalsObject object
                width: list.width
                additional: object
                collapsed: view.collapsedSections[object.productLine] === true
            }

            CustomBusyIndicator {
                anchors.centerIn: parent
                implicitWidth: 48
                implicitHeight: 48
                running: view.additionalsModel !== null && view.additionalsModel.modelLoading
                visible: running
            }
            Label {
                objectName: "noAdditionalsLabel"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Style.margin, 560)
                visible: list.count === 0 && !(view.additionalsModel !== null && view.additionalsModel.modelLoading)
                text: view.searchFilter.trim().length > 0 ? qsTr("No additional downloads match your search.")
                                                          : qsTr("There are no additional downloads available right now.")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Style.textColorWhite
                opacity: Style.textOpacityMed
                font.pixelSize: Style.textSizeLarge
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }
    }
}
