import QtQuick
import QtQuick.Controls
import QtTest
import gui

// The program's controls from the keyboard: Tab reaches each in turn and it shows the one
// focus ring of the style; Enter acts on a button or a box as Space does.
TestCase {
    id: test
    name: "Controls"
    when: windowShown
    visible: true
    width: 600
    height: 700

    property var clicks: []
    Column {
        id: column
        spacing: 8
        FlatButton { objectName: "flat"; text: "Flat"; onClicked: test.clicks.push(objectName) }
        IconButton { objectName: "icon"; text: "Icon"; iconBase: "qrc:/img/icons/menu"; onClicked: test.clicks.push(objectName) }
        IconTextButton { objectName: "iconText"; text: "Icon text"; iconBase: "qrc:/img/icons/link"; onClicked: test.clicks.push(objectName) }
        RectangleButton { objectName: "rectangle"; text: "Rectangle"; onClicked: test.clicks.push(objectName) }
        IndicatorButton { objectName: "indicator"; text: "Indicator"; counter: 3; onClicked: test.clicks.push(objectName) }
        StyledCheckBox { objectName: "box"; text: "Box"; onClicked: test.clicks.push(objectName) }
        CustomComboBox { objectName: "combo"; model: ["One", "Two"] }
        CustomSpinBox { objectName: "spin"; accessibleName: "Spin" }
        SearchField { objectName: "search"; placeholderText: "Search" }
        StyledTextField { objectName: "text" }
    }

    function ringShown(control) {
        const walk = item => {
            if (item.border !== undefined && item.border.color === Style.focusColor && item.visible && item.shown === true)
                return true
            for (let i = 0; i < item.children.length; ++i) {
                if (walk(item.children[i]))
                    return true
            }
            return false
        }
        return walk(control)
    }

    function test_tabShowsTheRingAndEnterActs() {
        const names = ["flat", "icon", "iconText", "rectangle", "indicator", "box", "combo", "spin", "search", "text"]
        column.children[0].forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < names.length; ++i) {
            const control = column.children[i]
            compare(control.objectName, names[i])
            verify(control.activeFocus, names[i] + " has no focus")
            verify(ringShown(control), names[i] + " shows no focus ring")
            if (i < 6) {
                keyClick(Qt.Key_Return)
                compare(clicks[clicks.length - 1], names[i])
            }
            keyClick(Qt.Key_Tab)
        }
        verify(column.children[5].checked)
        verify(column.children[4].checked)
    }
}
