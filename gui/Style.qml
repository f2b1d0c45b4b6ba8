pragma Singleton
import QtQuick

QtObject {
    readonly property color background: "#1e1f22"
    readonly property color foreground: "#e6e6e6"
    readonly property color accent: "#d4a017"
    readonly property int fontSize: 13
}
