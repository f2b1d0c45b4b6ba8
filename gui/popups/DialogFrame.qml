import QtQuick
import QtQuick.Controls
import gui

// The frame of the shell's larger modal popups: centred, faded in and out, not closed by
// clicks outside.
Popup {
    id: popup
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    padding: Style.margin + 4

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Style.fadeDuration } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Style.fadeDuration } }
    background: Rectangle {
        color: Style.backgroundColor
        radius: Style.cornerRadius
        border.color: Style.borderColor
    }
    Overlay.modal: Rectangle { color: Style.shadeColor }
}
