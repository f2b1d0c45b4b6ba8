import QtQml
import QtQuick
import QtQuick.Controls
import gui
import "../shell/ShellLogic.js" as Logic

// Creates message popups on demand and destroys them once answered. A popup guarded by a
// "don't show again" flag is skipped while its flag is set; its accept action then runs at
// once unless the popup says otherwise.
Item {
    id: host
    // The persistent flags, read and set by the name a popup gives.
    property PopupFlags flags: null
    // The popup currently open, for tests and the key handling.
    property MessagePopup current: null
    // Where the popups are parented: the window's overlay.
    property Item popupParent: Overlay.overlay ? Overlay.overlay as Item : host

    // A flag was set by a ticked box.
    signal flagSet(string name)

    // spec: message, title (the name assistive technology reads; by default the message's
    // first sentence), acceptText, declineText, textFormat, flag, dontShowAgainText,
    // skipRunsAccept (default true), onAccepted(), onDeclined(). Returns the popup, or null
    // when it was skipped.
    function show(spec) {
        const flagSet = spec.flag !== undefined && flags !== null && flags[spec.flag] === true
        if (Logic.guardedPopup(flagSet) === "skip") {
            if (spec.skipRunsAccept !== false && spec.onAccepted)
                spec.onAccepted()
            return null
        }
        const properties = { message: spec.message || "" }
        if (spec.title !== undefined)
            properties.title = spec.title
        if (spec.acceptText !== undefined)
            properties.acceptText = spec.acceptText
        if (spec.declineText !== undefined)
            properties.declineText = spec.declineText
        if (spec.textFormat !== undefined)
            properties.textFormatting = spec.textFormat
        if (spec.dontShowAgainText !== undefined)
            properties.dontShowAgainText = spec.dontShowAgainText
        properties.dontShowAgainVisible = spec.flag !== undefined
        const popup = messageComponent.createObject(popupParent, properties)
        popup.accepted.connect(() => {
            if (spec.flag !== undefined && flags !== null && Logic.setsFlag(true, popup.dontShowAgain)) {
                flags[spec.flag] = true
                host.flagSet(spec.flag)
            }
            if (spec.onAccepted)
                spec.onAccepted()
        })
        popup.declined.connect(() => { if (spec.onDeclined) spec.onDeclined() })
        popup.closed.connect(() => {
            if (host.current === popup)
                host.current = null
            popup.destroy()
        })
        current = popup
        popup.open()
        return popup
    }

    Component {
        id: messageComponent
        MessagePopup {}
    }
}
