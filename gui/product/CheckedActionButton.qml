import QtQuick
import QtQuick.Controls
import gui
import Orvane
import "../catalogue/CatalogueLogic.js" as Logic

// An action button that starts disabled and asks the installability check whenever the
// pointer comes over it (or keyboard focus reaches it): an empty answer enables it, any
// other disables it and, unless it is "-1", becomes its tooltip. A click disables it again.
// With checkWhenShown it also asks as soon as it is shown and whenever the product's state
// or selection changes, so that it never looks disabled for no reason.
FocusScope {
    id: root
    property string text
    property bool downloadOnly: false
    property bool ignoreFullyInstalled: false
    // Buttons that need no check (the shop link).
    property bool skipCheck: false
    // The product and the actions whose installCheck answers for it.
    property ProductObject product: null
    property ProductActions actions: null
    property bool pulsing: false
    property color fillColor: Style.primaryColor
    property bool allowed: false
    property string refusal
    property bool checkWhenShown: false
    readonly property bool buttonEnabled: skipCheck || allowed
    // The product's values that change the answer, as a JavaScript array to compare.
    readonly property var productState: checkWhenShown && product
                                        ? [product.status, product.downloadStatus, product.enabled, product.fullyInstalled]
                                        : []
    onProductStateChanged: if (checkWhenShown) recheck()
    Component.onCompleted: if (checkWhenShown) recheck()

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: refusal

    function recheck() {
        if (skipCheck)
            return
        const state = Logic.installCheckState(actions ? actions.installCheck(product, downloadOnly, ignoreFullyInstalled)
                                                      : "-1")
        allowed = state.enabled
        refusal = state.tooltip
    }
    function activate() {
        if (!buttonEnabled)
            return
        allowed = false
        clicked()
    }

    onActiveFocusChanged: if (activeFocus) recheck()
    Keys.onReturnPressed: activate()
    Keys.onSpacePressed: activate()

    HoverHandler {
        id: hover
        onHoveredChanged: if (hovered) root.recheck()
    }
    RectangleButton {
        id: button
        anchors.fill: parent
        text: root.text
        fillColor: root.fillColor
        enabled: root.buttonEnabled
        focusPolicy: Qt.NoFocus
        // The frame around it is the button for assistive technology.
        Accessible.ignored: true
        onClicked: root.activate()
        SequentialAnimation on opacity {
            running: root.pulsing
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 0.55; duration: 900; easing.type: Easing.InOutSine }
            NumberAnimation { from: 0.55; to: 1.0; duration: 900; easing.type: Easing.InOutSine }
            onRunningChanged: if (!running) button.opacity = 1
        }
    }
    FocusFrame { shown: root.activeFocus }
    ToolTip {
        visible: hover.hovered && root.refusal.length > 0
        text: root.refusal
        delay: 300
    }
}
