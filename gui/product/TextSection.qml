import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import gui
import "../shell/ShellLogic.js" as Logic

// A titled block of rich text (changelogs, notes); web links in it open in the browser.
ColumnLayout {
    id: section
    property string title
    property string text
    property ProductActions actions: null
    spacing: Style.spacing

    Label {
        visible: section.title.length > 0
        text: section.title
        color: Style.textColorWhite
        font.pixelSize: Style.headerSize3
        font.letterSpacing: Style.headlineSpacing
    }
    Label {
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: Logic.plainText(text)
        text: section.text
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: Style.textColorWhite
        linkColor: Style.primaryColorVariant
        font.pixelSize: Style.textSizeNormal
        lineHeight: 1.15
        onLinkActivated: link => { if (section.actions) section.actions.openWebLink(link) }
        HoverHandler { cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
    }
}
