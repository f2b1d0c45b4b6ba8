import QtQuick
import QtQuick.Controls
import gui
import "../controls/ControlKeys.js" as ControlKeys

// The frame of the shell's larger modal popups: centred, faded in and out, not closed by
// clicks outside; Escape closes it unless closePolicy says otherwise, and the keyboard focus
// then goes back where it was. Assistive technology sees a dialog named by its title, which
// the frame itself does not draw.
Dialog {
    id: popup
    property Item focusBefore: null
    onAboutToShow: focusBefore = Overlay.overlay ? Overlay.overlay.Window.activeFocusItem : null
    onClosed: if (Overlay.overlay) ControlKeys.returnFocus(focusBefore, Overlay.overlay.Window.activeFocusItem, Overlay.overlay)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    padding: Style.margin + 4
    font.family: Style.fontFamily
    header: null
    footer: null

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Style.fadeDuration } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Style.fadeDuration } }
    background: Rectangle {
        color: Style.backgroundColor
        radius: Style.cornerRadius
        border.color: Style.borderColor
    }
    Overlay.modal: Rectangle { color: Style.shadeColor }
}
