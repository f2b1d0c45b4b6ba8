import QtQuick
import QtQuick.Controls
import gui

// A search field with a magnifier; the button at its end clears a non-empty field or
// focuses an empty one.
StyledTextField {
    id: field
    implicitWidth: 300
    leftPadding: Style.iconSize + 2 * Style.spacing
    rightPadding: Style.controlHeight
    Accessible.name: placeholderText

    function clearOrFocus() {
        if (text.length > 0)
            clear()
        forceActiveFocus()
    }

    // The magnifier over the field's own background.
    Image {
        anchors.left: parent.left
        anchors.leftMargin: Style.spacing
        anchors.verticalCenter: parent.verticalCenter
        source: Style.iconSource("qrc:/img/icons/search", field.activeFocus)
        sourceSize.width: Style.iconSize - 4
        sourceSize.height: Style.iconSize - 4
        opacity: Style.textOpacityMed
    }
    IconButton {
        objectName: "searchClearButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        iconBase: field.text.length > 0 ? "qrc:/img/icons/close" : "qrc:/img/icons/search"
        iconSize: 14
        text: field.text.length > 0 ? qsTr("Clear search") : qsTr("Search")
        focusPolicy: Qt.NoFocus
        onClicked: field.clearOrFocus()
    }
}
