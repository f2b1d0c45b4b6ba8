import QtQuick
import QtQuick.Controls
import gui
import "../shell/ShellLogic.js" as Logic

// Read-only rich text in a scroll area; links open in the browser when they are web addresses.
ScrollView {
    id: view
    property alias text: area.text
    property bool scrollBarAlwaysOn: false
    property int textFormat: TextEdit.RichText
    clip: true
    ScrollBar.vertical: CustomScrollBar {
        parent: view
        x: view.width - width
        height: view.availableHeight
        policy: view.scrollBarAlwaysOn ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    TextArea {
        id: area
        readOnly: true
        textFormat: view.textFormat
        wrapMode: TextEdit.Wrap
        color: Style.textColorWhite
        font.pixelSize: Style.textSizeNormal
        selectByMouse: true
        background: null
        onLinkActivated: link => {
            if (Logic.isWebLink(link))
                Qt.openUrlExternally(link)
        }
    }
}
